// The settings format: how file bytes become lines, how a line splits into key
// and value, how keys match, and how value text and values convert.
#pragma once

#include "byte_source.h"
#include "tessamere.h"
#include "text_rules.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tessamere {

// Turns the bytes of a settings file into line texts. Reads the source in
// blocks; a line that fits in a block is handed out in place, one that crosses
// blocks is gathered in a line buffer. Memory is fixed by the block size.
class LineScanner {
public:
    // `block` must stay valid for the scanner's life and hold `blockSize` bytes.
    LineScanner(ByteSource &source, char *block, std::size_t blockSize);

    // Goes back to the source's first byte and forgets all buffered bytes.
    void Rewind();

    // Where in the source the next line starts: after the last line handed
    // out and its line end, or at the end-of-file mark once it is met.
    std::size_t Offset() const { return blockStart_ + static_cast<std::size_t>(pos_ - block_); }

private:
    friend bool ReadIniLine(LineScanner &scanner, std::string_view &line);

    bool Fill();
    // ReadIniLine for every line: those that cross blocks, are over-long or
    // hold a NUL, and the first after the block is used up.
    bool ReadAnyLine(std::string_view &line);

    ByteSource &source_;
    char *block_;
    std::size_t blockSize_;
    std::size_t blockStart_ = 0; // offset of the block's first byte in the source
    const char *pos_;            // next unread byte in the block
    const char *end_;            // end of the valid bytes in the block
    const char *nextNul_;        // first NUL at or after pos_, or end_
    bool atEnd_ = false;         // end of file, end-of-file mark or read failure met
    char gathered_[kLineCapacity + 1];
};

// The length of the line text from `start` to the line feed at `feed`, without
// the CR of a CR LF.
inline std::size_t LengthBeforeLineEnd(const char *start, const char *feed) {
    std::size_t length = static_cast<std::size_t>(feed - start);
    return length > 0 && feed[-1] == '\r' ? length - 1 : length;
}

// Yields the next line text, without its line end, cut at its first NUL and
// at 1023 characters (the rest of an over-long line is skipped). Returns false
// when the file has no more characters. The view lives until the next call.
inline bool ReadIniLine(LineScanner &scanner, std::string_view &line) {
    // Inline for the common case: a line that lies whole in the block, line
    // feed included, holds no NUL and fits the capacity.
    const char *start = scanner.pos_;
    const char *feed = static_cast<const char *>(
        std::memchr(start, '\n', static_cast<std::size_t>(scanner.end_ - start)));
    if (feed && scanner.nextNul_ > feed) {
        std::size_t length = LengthBeforeLineEnd(start, feed);
        if (length <= kMaxLineLength) {
            scanner.pos_ = feed + 1;
            line = {start, length};
            return true;
        }
    }
    return scanner.ReadAnyLine(line);
}

// Removes the spaces (0x20 only) at both ends of `text`.
std::string_view TrimSpaces(std::string_view text);

struct IniLineParts {
    std::string_view key;
    std::string_view value;
};

// Splits a line text at its first "=", both parts trimmed; a line without "="
// is its own key part and value part.
IniLineParts SplitIniLine(std::string_view line);

// Maps A-Z to a-z and leaves every other byte as it is, whatever the locale.
constexpr unsigned char FoldAscii(char byte) {
    return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + 0x20)
                                      : static_cast<unsigned char>(byte);
}

// True when a trimmed key part equals the trimmed requested key, ASCII letters
// compared without case. `requested` must already be trimmed.
bool MatchIniKey(std::string_view keyPart, std::string_view requested);

// Stores `text` into the caller's storage by `type`. Returns false, storing
// nothing, for an unlisted type code. A string store writes the text and one
// terminating zero; `text` holds at most 1023 characters.
bool ParseIniValue(std::string_view text, IniValueType type, void *value);

// The longest decimal text of an int32_t: "-2147483648".
constexpr std::size_t kDecimalCapacity = 12;

// Writes `number` in decimal into `out` (kDecimalCapacity bytes at least) and
// returns the text, not zero-terminated.
std::string_view FormatDecimal(std::int32_t number, char *out);

// The value text that the writers store for the caller's value: "True"/"False",
// decimal, or the string itself. `scratch` (kDecimalCapacity bytes) holds the
// text of a number. Returns false for an unlisted type code.
bool FormatIniValue(IniValueType type, const void *value, char *scratch, std::string_view &text);

} // namespace tessamere
