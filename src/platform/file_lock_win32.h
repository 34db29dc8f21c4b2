// The writers' lock on one settings file, which every process of the user's
// session honours.
#pragma once

#include "file_handle_win32.h"
#include "lock_wait.h"

#include <string>

namespace tessamere {

// Takes the lock of the existing file that `file` describes: a named mutex
// whose name is made from the file's volume serial number and file index, so
// that every path to the file shares it. Waits at most `waitMs` milliseconds;
// returns the held mutex, or nullptr when it could not be had.
HANDLE TakeFileLock(const BY_HANDLE_FILE_INFORMATION &file, DWORD waitMs);

// The same for a missing file at the absolute path `full`: the name is made
// from the path with letter case folded, so that two spellings of one path
// share it.
HANDLE TakePathLock(const std::string &full, DWORD waitMs);

// Lets go of a lock that either call gave, and marks it let go.
void ReleaseWriterLock(HANDLE &lock);

} // namespace tessamere
