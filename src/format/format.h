// The settings format line by line: how a line splits into key and value, how
// keys match, how a section header is told, and how value text and values
// convert. How file bytes become
// lines is line_scanner.h.
#pragma once

#include "tessamere.h"
#include "text_rules.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tessamere {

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

// A line whose trimmed text starts with "[" is a section header; its name is
// the text up to the first "]", trimmed.
bool SectionName(std::string_view line, std::string_view &name);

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
