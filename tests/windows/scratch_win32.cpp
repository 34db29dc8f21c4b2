/*
 * Makes and clears the temporary folders that the Windows checks work in, and captures what
 * reaches descriptor 1. The folder helpers all start from TemporaryFolder, which asks the system
 * each time, so an OwnTemporaryFolder redirects every later call in the process. CaptureEcho swaps
 * a process-wide descriptor, so nothing else may print to stdout while its body runs.
 */
#include "scratch_win32.h"

#include "checks_win32.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <stdexcept>

namespace tessamere::test {

ScratchFolder::ScratchFolder() {
    const std::string base = TemporaryFolder();
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        path_ = base + "\\tessamere-" + std::to_string(GetCurrentProcessId()) + "-" +
                std::to_string(GetTickCount() + attempt);
        // Creation fails on a name that already exists, so the object never adopts, and later
        // empties, a folder it did not make.
        if (CreateDirectoryA(path_.c_str(), nullptr)) return;
    }
    throw std::runtime_error("cannot create a scratch folder");
}

ScratchFolder::~ScratchFolder() {
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((path_ + "\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
                std::string file = File(entry.cFileName);
                // A read-only file cannot be deleted until that attribute is cleared.
                SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(file.c_str());
            }
        } while (FindNextFileA(search, &entry));
        FindClose(search);
    }
    // Only an empty folder can be removed, so a check that makes a subfolder must remove it
    // itself.
    RemoveDirectoryA(path_.c_str());
}

std::size_t FilesIn(const std::string &folder, const char *pattern) {
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((folder + "\\" + pattern).c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return 0;
    std::size_t files = 0;
    do {
        files += !(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    return files;
}

void RemoveFiles(const std::string &folder, const char *pattern) {
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((folder + "\\" + pattern).c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        DeleteFileA((folder + "\\" + entry.cFileName).c_str());
    } while (FindNextFileA(search, &entry));
    FindClose(search);
}

std::string TemporaryFolder() {
    char base[MAX_PATH];
    DWORD length = GetTempPathA(MAX_PATH, base);
    if (length == 0 || length >= MAX_PATH) throw std::runtime_error("no temporary folder");
    // The system's path ends in a backslash, dropped here because callers add their own:
    // "C:\Temp\" has length 8 and gives 7 characters.
    return std::string(base, length - 1);
}

OwnTemporaryFolder::OwnTemporaryFolder() {
    if (!SetEnvironmentVariableA("TMP", (folder_.Path() + "\\").c_str()))
        throw std::runtime_error("cannot set the temporary folder");
}

std::string CaptureEcho(const std::function<void()> &body, bool &textMode) {
    std::fflush(stdout);
    char folder[MAX_PATH];
    char name[MAX_PATH];
    if (GetTempPathA(MAX_PATH, folder) == 0 || GetTempFileNameA(folder, "echo", 0, name) == 0)
        throw std::runtime_error("no file for the echo");
    // GetTempFileNameA, given 0, has already created the file, so no create flag is needed.
    int sink = _open(name, _O_WRONLY | _O_TRUNC | _O_TEXT);
    int saved = _dup(1);
    _dup2(sink, 1);
    _close(sink);
    body();
    std::fflush(stdout);
    _dup2(saved, 1);
    _close(saved);

    const std::string raw = FileBytes(name).value_or("");
    DeleteFileA(name);
    std::string text;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
        // "a\r\nb\n" returns "a\nb\n" and clears textMode for the second line feed; the caller
        // must set it true beforehand.
        if (raw[i] == '\n' && (i == 0 || raw[i - 1] != '\r')) textMode = false;
        text += raw[i];
    }
    return text;
}

} // namespace tessamere::test
