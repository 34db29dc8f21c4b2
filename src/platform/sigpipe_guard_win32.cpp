#include "sigpipe_guard.h"

namespace tessamere {

// A write to a pipe whose reader has gone fails with an error and raises no
// signal here, so there is nothing to guard, and the stream carries every line.

SigpipeGuard::~SigpipeGuard() {}

SigpipeGuard::Direct SigpipeGuard::WriteLine(std::string_view) {
    return Direct::NotTaken;
}

void SigpipeGuard::Hold() {}

void SigpipeGuard::NoteFailure() {}

} // namespace tessamere
