#include "stdout_guard.h"

namespace tessamere {

// A write to a pipe whose reader has gone fails with an error and raises no
// signal here, so there is nothing to guard, and the stream carries every line.

StdoutGuard::~StdoutGuard() {}

StdoutGuard::Direct StdoutGuard::WriteLine(std::string_view) {
    return Direct::NotTaken;
}

void StdoutGuard::Hold() {}

// The stream takes its own lock for each line.
void StdoutGuard::KeepStream() {}

void StdoutGuard::NoteFailure() {}

} // namespace tessamere
