// Resolving a settings file's path once, to a folder and the name of an entry
// in it, and telling whether that entry is still the file that was opened.
#pragma once

#include <string>
#include <sys/stat.h>

namespace tessamere {

// True when `a` and `b` are the status of one file.
bool SameFile(const struct stat &a, const struct stat &b);

// True when `now` shows the file of status `read` as it was: no program that
// ignores the lock (an editor saving in place, `cat >`, `dd conv=notrunc`) has
// written it, nor changed its attributes, since.
bool AsRead(const struct stat &now, const struct stat &read);

// True when the entry `name` in `folder`, not followed, is the file of status
// `open`; gives the entry's status in `entry`.
bool EntryIs(int folder, const std::string &name, const struct stat &open, struct stat &entry);

// The same, the entry's status not wanted.
bool EntryIs(int folder, const std::string &name, const struct stat &open);

// The folder and name of the final target of `path`: its folder part opened
// by the system, then a symlink at its end followed link by link, each
// target taken relative to the folder of its link, as the system follows
// them, but without ever naming a folder by its full path (which may be
// longer than PATH_MAX, or pass through a folder the process may not
// search). `entry` is then the entry's status. A missing file is created
// only under its own name, never through a symlink.
bool Resolve(const char *path, int &folder, std::string &name, struct stat &entry);

} // namespace tessamere
