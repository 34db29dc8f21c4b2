// The diagnostic echo: what the readers and the whole-file writer show of the
// values they handle, on the process's standard output.
#pragma once

#include "../platform/echo_writer.h"
#include "tessamere.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>

namespace tessamere {

// The echo of one call on the process's standard output, in order with the
// host's own output through the C runtime's stdout. While the call writes, a
// broken pipe or a file-size limit must not kill the host (see EchoWriter).
// Once a write or flush fails, all later echo text of the library's life is
// dropped. Unflushed text is gathered in the object; at the next flush it goes out in
// one write, straight to the descriptor when the stream holds nothing, and
// at the call's end it is handed to the stream.
class Echo {
public:
    Echo() = default;
    Echo(const Echo &) = delete;
    Echo &operator=(const Echo &) = delete;
    ~Echo();

    // Writes the pieces in order, then flushes when `flush`.
    void Write(std::initializer_list<std::string_view> pieces, bool flush);
    // Writes `text` and a line feed, then flushes: Write({text, "\n"}, true)
    // without the list. Inline, down to the write of the usual line (see
    // EchoWriter::WriteLine), so that a long run of lines returns from the
    // system straight into its caller's loop.
    void WriteLine(std::string_view text);
    // Writes `line`, which ends in its line feed, then flushes: WriteLine
    // for a line made already, without copying it.
    void WriteEndedLine(std::string_view line);
    // WriteEndedLine for each of `lines` in order, the writes of the lines
    // that go out by themselves made in one run.
    void WriteEndedLines(const EchoLines &lines);
    // Keeps the stream to this echo's lines until it ends: for a run of lines
    // written one after another, which then takes the stream's lock once.
    void KeepStream() { writer_.KeepStream(); }

private:
    void Gather(std::string_view piece);
    // WriteLine where text is gathered already, or the line is long.
    void GatherLine(std::string_view text);
    // Writes out the gathered text and flushes it when `flush`; otherwise
    // hands it to the stream.
    void Hand(bool flush);
    // What follows the direct write of the whole line `line` that did not
    // go out: the failure noted, or the line written through the stream and
    // flushed.
    void Handed(EchoWriter::Direct direct, std::string_view line);
    void Put(std::string_view text);
    // Drops all later echo text.
    void Fail();

    EchoWriter writer_;
    std::size_t gathered_ = 0;
    char text_[2048];
};

// Set once a write or flush of the echo failed: all later echo text of the
// library's life is dropped.
extern std::atomic<bool> gEchoFailed;

inline void Echo::WriteEndedLine(std::string_view line) {
    if (gEchoFailed.load(std::memory_order_relaxed)) return;
    if (gathered_ != 0) return GatherLine(line.substr(0, line.size() - 1));
    const EchoWriter::Direct direct = writer_.WriteLine(line);
    if (direct != EchoWriter::Direct::Written) Handed(direct, line);
}

inline void Echo::WriteLine(std::string_view text) {
    if (gEchoFailed.load(std::memory_order_relaxed)) return;
    if (gathered_ != 0 || text.size() >= sizeof text_) return GatherLine(text);
    std::memcpy(text_, text.data(), text.size());
    text_[text.size()] = '\n';
    WriteEndedLine({text_, text.size() + 1});
}

// The value in the caller's storage as the echo renders it ("1"/"0" for a
// boolean byte that is nonzero/zero, decimal, the text), a line feed, a flush.
// Nothing for an unlisted type code.
void EchoValue(Echo &echo, IniValueType type, const void *value);

// The echo's text of a boolean byte: "1" when nonzero, "0" when zero.
inline std::string_view EchoedBool(const void *value) {
    return *static_cast<const unsigned char *>(value) != 0 ? "1" : "0";
}

// The whole-file write's echo text of a value of a listed type that it wrote
// as `written`, FormatIniValue's text of it: EchoValue's text, taken from
// that text where the two agree (a number, a string).
inline std::string_view EchoedText(IniValueType type, const void *value, std::string_view written) {
    // A boolean is written as a word and echoed as a digit.
    return type == IniBool ? EchoedBool(value) : written;
}

// The batch read's "index: key = ", left unflushed for the value to follow.
void EchoBatchPrefix(Echo &echo, std::int32_t index, const char *key);

// The batch read's line for a key it did not find.
void EchoNotFound(Echo &echo);

} // namespace tessamere
