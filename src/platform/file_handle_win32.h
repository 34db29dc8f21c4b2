// The Windows file calls that reading and replacing a settings file share.
#pragma once

#include "os_calls_win32.h"

#include <string>
#include <string_view>

namespace tessamere {

// What other openers of a file may do while it is open: by default read,
// write and delete (or rename) it.
inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens `path`, sharing it as `share` says, with `attributes` (and flags) for
// a file it creates. Returns nullptr, with the last error set, when it cannot
// be opened, is anything but a regular file on disk (a directory, a device, a
// pipe) or is read-only and `access` asks for writing; `info` then describes
// it. A file it creates (CREATE_NEW, with DELETE in `access`) and then refuses
// is deleted again.
HANDLE OpenRegularFile(const char *path, DWORD access, DWORD disposition, DWORD attributes,
                       BY_HANDLE_FILE_INFORMATION &info, DWORD share = kShareAll);

// Writes all of `content` at the file's current position.
bool WriteWhole(HANDLE file, std::string_view content);

// Reads the file from its current position to its end into `content`.
bool ReadWhole(HANDLE file, std::string &content);

// `path` as the file calls resolve it, so that it names the file that the
// readers open whatever folder a later call resolves it in: a "\\?\" or
// "\??\" path as it is, as the system takes it (a trailing dot or space kept,
// "/" no separator), any other made absolute against the current folder, by
// the rules the system applies to it when it opens it.
bool FullPath(const char *path, std::string &full);

// Whether the system takes `path` as it is: a "\\?\" or "\??\" path.
bool IsVerbatim(std::string_view path);

// Creates a new, empty temporary file beside `target` (a full path), open for reading, writing and
// deleting, shared as `share` says, with `attributes` (and flags). Returns its
// handle and name, or nullptr with the last error set. Its name is
// ".<target's name>.<process id>.<count>.<tick>.tmp", or for a `backup` of
// the file's old content ".<target's name>.<process id>.<count>.<tick>.old.tmp".
HANDLE CreateTemporary(const std::string &target, DWORD share, DWORD attributes, std::string &name,
                       bool backup = false);

// What the folder entry `entry` is to a file of the name `name`: a temporary
// file or a backup that CreateTemporary named for it (its creator's process
// id in `process`), or neither.
enum class Leftover { None, Temporary, Backup };
Leftover LeftoverOf(std::string_view entry, std::string_view name, unsigned long &process);

// Calls `each` with the name of every entry of `folder` (ending in a
// separator) that a writer of files named `name` left, and what it is.
template <typename Each>
void EachLeftover(const std::string &folder, const std::string &name, Each each) {
    WIN32_FIND_DATAA found;
    HANDLE search = gWin32.FindFirstFileA((folder + "." + name + ".*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        unsigned long process = 0;
        const Leftover kind = LeftoverOf(found.cFileName, name, process);
        if (kind != Leftover::None) each(folder + found.cFileName, kind, process);
    } while (gWin32.FindNextFileA(search, &found));
    gWin32.FindClose(search);
}

// Sets (or clears) the mark that deletes the open file `file` once its last
// handle closes, however its process ends. The handle must have DELETE access.
bool MarkForDeletion(HANDLE file, bool mark);

// Deletes the open file `file` through its handle, whatever name it has now,
// and closes it. The handle must have been opened with DELETE access.
void Discard(HANDLE &file);

} // namespace tessamere
