// A file's inode flags (chattr's), read and set by path.
#pragma once

#include <string>

namespace tessamere::test {

// False where the file system of `path` has no inode flags.
bool ReadInodeFlags(const std::string &path, int &flags);
// False where the file system does not take `flags`.
bool WriteInodeFlags(const std::string &path, int flags);

} // namespace tessamere::test
