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

// The name for a copy of the old content of `target`, of inode `inode`, made
// of a name `temporary` that TemporaryName gave beside it: the inode number
// in place of its first number, so that the copy tells whose it is, and
// ".old" in place of ".tmp".
std::string OldContentName(const std::string &target, const char *separators,
                           const std::string &temporary, unsigned long inode);

// What an entry of a folder is to the writers of the file `target` there (a
// name without a folder part): one of their temporary files of new content,
// a copy of old content (`inode`: the number of the file it was made of), or
// neither.
enum class Sibling { Other, NewContent, OldContent };
Sibling SiblingOf(const std::string &target, const std::string &entry, unsigned long &inode);

} // namespace tessamere
