// The writers' lock on one settings file, which every process of the user's
// session honours.
#pragma once

#include "file_handle_win32.h"
#include "file_replacement.h"

#include <string>

namespace tessamere {

// Takes the lock of the file at the absolute path `full`: a named mutex whose
// name is made from the path with letter case folded, so that two spellings
// of one path share it. Returns the held mutex, or nullptr when it could not
// be had within kLockWaitSeconds.
HANDLE TakeWriterLock(const std::string &full);

// Lets go of a lock that TakeWriterLock gave.
void ReleaseWriterLock(HANDLE lock);

} // namespace tessamere
