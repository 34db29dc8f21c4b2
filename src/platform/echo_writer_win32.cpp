#include "echo_writer.h"

namespace tessamere {

// A write to a pipe whose reader has gone fails with an error and raises no
// signal here, so there is nothing to guard, and the stream carries every line.

EchoWriter::~EchoWriter() {}

EchoWriter::Direct EchoWriter::WriteLine(std::string_view) {
    return Direct::NotTaken;
}

void EchoWriter::Hold() {}

// The stream takes its own lock for each line.
void EchoWriter::KeepStream() {}

void EchoWriter::NoteFailure() {}

} // namespace tessamere
