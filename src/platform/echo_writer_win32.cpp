#include "echo_writer.h"

namespace tessamere {

// A write to a pipe whose reader has gone fails with an error and raises no
// signal here, so there is nothing to guard, and the stream carries every line.

EchoWriter::~EchoWriter() {}

EchoWriter::Direct EchoWriter::WriteLine(std::string_view) {
    return Direct::NotTaken;
}

EchoWriter::Direct EchoWriter::WriteLines(const EchoLines &lines, std::size_t &line,
                                          std::size_t &) {
    return line < lines.count ? Direct::NotTaken : Direct::Written;
}

void EchoWriter::Hold() {}

// The stream takes its own lock for each line.
void EchoWriter::KeepStream() {}

void EchoWriter::NoteFailure() {}

} // namespace tessamere
