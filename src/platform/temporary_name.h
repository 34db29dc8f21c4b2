// Names for the temporary files the writers create beside a settings file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessamere {

// The longest name of a folder entry, in bytes (NAME_MAX), on the file
// systems the writers meet.
inline constexpr std::size_t kNameMax = 255;

// A hidden name beside `target` (a dot before the target's own name) that
// ends in `suffix`, within kNameMax: where it would be longer, the target's
// name is shortened, never inside a UTF-8 character, and `suffix` kept whole.
// `separators` are the characters that end a folder part of the path.
std::string SiblingName(const std::string &target, const char *separators, std::string_view suffix);

// The next name to try for a temporary file beside `target`: a sibling name
// ending in ".tmp", made unique across threads and processes by a counter
// and the numbers `first` and `second` (random where the platform has a
// source of randomness).
std::string TemporaryName(const std::string &target, const char *separators, unsigned long first,
                          unsigned long second);

} // namespace tessamere
