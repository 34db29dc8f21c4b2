// Names for the temporary files the writers create beside a settings file.
#pragma once

#include <string>

namespace tessamere {

// The next name to try for a temporary file beside `target`: hidden (a dot
// before the target's own name), ending in ".tmp", and made unique across
// threads and processes by a counter and the numbers `first` and `second`
// (random where the platform has a source of randomness). `separators` are
// the characters that end a folder part of the path.
std::string TemporaryName(const std::string &target, const char *separators, unsigned long first,
                          unsigned long second);

// The name for a copy of a file's old content, made of a name that
// TemporaryName gave beside it: ".old" in place of ".tmp", and the file's
// inode number in place of the first number, so that the copy tells whose it is.
std::string OldContentName(const std::string &temporary, unsigned long inode);

// What an entry of a folder is to the writers of the file `target` there (a
// name without a folder part): one of their temporary files of new content,
// a copy of old content (`inode`: the number of the file it was made of), or
// neither.
enum class Sibling { Other, NewContent, OldContent };
Sibling SiblingOf(const std::string &target, const std::string &entry, unsigned long &inode);

} // namespace tessamere
