// What a file's replacement carries over from it on POSIX systems: owner,
// group, permission bits, ACL and extended attributes, inode flags.
#pragma once

#include <sys/stat.h>

namespace tessamere {

// Gives `to` everything of the file `from` (status `info`) that a rename would
// otherwise lose: owner, group, permission bits, ACL, extended attributes,
// inode flags.
bool CarryAttributes(int from, const struct stat &info, int to);

} // namespace tessamere
