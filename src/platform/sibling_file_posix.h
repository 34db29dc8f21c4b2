// The files a POSIX writer makes beside a settings file: the new content's,
// unnamed where it can be, a copy of the old content kept during an in-place
// rewrite, and the repair of those that a killed writer left.
#pragma once

#include <cstdint>
#include <string>
#include <sys/stat.h>

namespace tessamere {

// A name beside `beside` that no one can guess.
std::string RandomName(const std::string &beside);

// A new, empty file in `folder`: unnamed (`name` empty) where the file system
// allows and /proc shows the process's descriptors, by which it gets its name
// at the end, so that a writer killed leaves nothing behind; else named at
// random.
int NewFile(int folder, const std::string &beside, mode_t mode, std::string &name);

// Gives the unnamed file `fd` the name `name` in `folder`; EEXIST when taken.
bool LinkUnnamed(int fd, int folder, const std::string &name);

// Moves the named file `from` to `to` in `folder` unless `to` exists (EEXIST).
bool MoveToNew(int folder, const std::string &from, const std::string &to);

// A copy of the first `size` bytes of `file` (inode `inode`) beside it in
// `folder`: filled and flushed while unnamed (or under a temporary file's
// name), then named as old content and that name flushed, all before the file
// changes; locked while its writer lives. -1 where no copy can be made.
int KeepOldContent(int folder, const std::string &beside, int file, std::uint64_t size, ino_t inode,
                   std::string &copy);

// Puts right, under the lock on `file` (status `info`, taken again when the
// file changes), what writers of the entry `name` in `folder` that were killed
// part-way left beside it. A copy of this file's old content tells that an
// in-place rewrite was cut short and the file may be torn: the content comes
// back from the copy before the copy goes. Temporary files of new content just
// go. Only the writers' own names for that entry count, and of those only
// regular files of this user (a temporary file may carry the file's owner)
// with a single link, that no live writer holds locked, never reached through
// a symlink. A folder that may not be read is not looked through. False when
// a copy could not be put back.
bool RepairLeftovers(int folder, const std::string &name, int file, struct stat &info);

} // namespace tessamere
