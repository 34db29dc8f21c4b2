// The rules of the settings text that more than one part of the library
// follows, each written once: the line capacity, the bytes that end lines,
// the trimmed bytes, the section the writers write and their separators.
#pragma once

#include "tessamere.h"

#include <cstddef>
#include <string_view>

namespace tessamere {

// One line text with its terminating zero.
inline constexpr std::size_t kLineCapacity = IniLineCapacity;
inline constexpr std::size_t kMaxLineLength = kLineCapacity - 1;

// Reading stops at this byte: neither it nor anything after it is read.
inline constexpr char kEndOfFileMark = 0x1A;

// The line end that the writers write for every line feed.
inline constexpr std::string_view kLineEnd = "\r\n";

// The bytes that would end a written line, or the text, early.
inline constexpr char kLineBreakingBytesText[] = {'\r', '\n', kEndOfFileMark};
inline constexpr std::string_view kLineBreakingBytes{kLineBreakingBytesText,
                                                     sizeof kLineBreakingBytesText};

// The bytes that TrimSpaces removes from both ends of a key or value part.
inline constexpr std::string_view kTrimmedBytes = " ";

// A plain loop, so that the compiler makes it a compare per byte of the set
// rather than a call (the readers ask it for every line).
constexpr bool IsTrimmed(char byte) {
    for (char trimmed : kTrimmedBytes)
        if (byte == trimmed) return true;
    return false;
}

// The byte at which a line splits into key part and value part.
inline constexpr char kSplitByte = '=';

// What the whole-file writer puts between a key and its value text.
inline constexpr std::string_view kKeyValueSeparator = " = ";

// What the profile-string writer puts between a key and its value text.
inline constexpr std::string_view kProfileSeparator{&kSplitByte, 1};

// What the single-item writer puts in front of the value text it hands on.
inline constexpr std::string_view kItemValuePrefix = " ";

// The section that the writers write into.
inline constexpr char kSectionName[] = "System Setup";

namespace detail {
// "[" kSectionName "]", zero-terminated.
struct HeaderLineText {
    char text[sizeof kSectionName + 2] = {};
    constexpr HeaderLineText() {
        text[0] = '[';
        for (std::size_t i = 0; i + 1 < sizeof kSectionName; ++i)
            text[i + 1] = kSectionName[i];
        text[sizeof kSectionName] = ']';
    }
};
inline constexpr HeaderLineText kHeaderLineText;
} // namespace detail

// The header line of that section, "[System Setup]".
inline constexpr std::string_view kHeaderLine{detail::kHeaderLineText.text,
                                              sizeof detail::kHeaderLineText.text - 1};

} // namespace tessamere
