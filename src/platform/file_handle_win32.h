// The Windows file calls that reading and replacing a settings file share.
#pragma once

#include "os_calls_win32.h"

#include <string>
#include <string_view>

namespace tessamere {

// Opens `path` without denying other openers (read, write and delete stay
// shared) and with `attributes` for a file it creates. Returns nullptr, with
// the last error set, when it cannot be opened, is anything but a regular
// file on disk (a directory, a device, a pipe) or is read-only and `access`
// asks for writing; `info` then describes it.
HANDLE OpenRegularFile(const char *path, DWORD access, DWORD disposition, DWORD attributes,
                       BY_HANDLE_FILE_INFORMATION &info);

// Writes all of `content` at the file's current position.
bool WriteWhole(HANDLE file, std::string_view content);

// Reads the file from its current position to its end into `content`.
bool ReadWhole(HANDLE file, std::string &content);

// `path` made absolute against the current folder, so that it names the same
// file whatever folder a later call resolves it in.
bool FullPath(const char *path, std::string &full);

// Creates a new, empty temporary file beside `target`. Returns its handle and
// name, or nullptr with the last error set.
HANDLE CreateTemporary(const std::string &target, DWORD attributes, std::string &name);

} // namespace tessamere
