// What only the Windows file layer decides: other openers are never denied,
// only regular files are opened, attributes survive a replacement and no
// temporary file is left behind, a link survives, a missing file with the
// longest name is created, a "\\?\" path names one file for all four
// functions, and a lost stdout changes no result.
//   windows_platform_checks [folder holding link.ini, a symbolic link to real.ini]
#include "../support/case_table.h"
#include "checks_win32.h"
#include "scratch_win32.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <io.h>

using namespace tessamere::test;

namespace {

const std::string kStart = "[System Setup]\r\nPort = 5\r\n";
const std::string kWritten = "[System Setup]\r\nPort = 7\r\n";

std::int32_t ReadPort(const Exports &dll, const std::string &path, IniResult &result) {
    std::int32_t port = -1;
    result = dll.ReadIniItemData(path.c_str(), "Port", &port, IniInt);
    return port;
}

IniResult WritePort7(const Exports &dll, const std::string &path) {
    std::int32_t port = 7;
    IniItem item{"Port", &port, IniInt};
    return dll.WriteIniData(path.c_str(), &item, 1);
}

// Another opener holds the file with `share` while the library reads and
// replaces it.
void OtherOpener(const Exports &dll, const ScratchFolder &folder, DWORD share, const char *check,
                 IniResult writeResult, const std::string &after) {
    std::string path = folder.File("held.ini");
    Put(path, kStart);
    HANDLE held = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    Check(held != INVALID_HANDLE_VALUE, check, "cannot hold the file open");
    IniResult result;
    std::int32_t port = ReadPort(dll, path, result);
    Check(result == IniOk && port == 5, check, "read " + std::to_string(result));
    result = WritePort7(dll, path);
    Check(result == writeResult, check, "WriteIniData gave " + std::to_string(result));
    CloseHandle(held);
    Check(Get(path) == after, check, "file " + Escaped(Get(path)));
    DeleteFileA(path.c_str());
}

// A "\\?\" path, which the system takes as it is, where the usual rules would
// drop a trailing dot or turn "/" into "\": every function names the file the
// readers read, or refuses; the file those rules name is never touched.
void VerbatimPaths(const Exports &dll, const ScratchFolder &folder) {
    const std::string verbatim = "\\\\?\\" + folder.Path() + "\\";
    const std::string other = "[System Setup]\r\nPort = 1\r\n";
    const struct {
        const char *name;
        std::string path;  // the path handed to the functions
        std::string usual; // the file the usual rules make of it
        bool exists;       // the file the path names is there before each write
    } paths[] = {
        {"trailing dot", verbatim + "v.ini.", folder.File("v.ini"), true},
        {"trailing dot, missing", verbatim + "m.ini.", folder.File("m.ini"), false},
        {"slash", verbatim + "sub/s.ini", folder.File("sub\\s.ini"), true},
    };
    CreateDirectoryA(folder.File("sub").c_str(), nullptr);
    for (const auto &p : paths) {
        for (const bool whole : {false, true}) {
            const std::string check = std::string(p.name) + (whole ? ", whole-file" : ", item");
            Put(p.usual, other);
            DeleteFileA(p.path.c_str());
            if (p.exists) Put(p.path, kStart);
            std::int32_t port = 7;
            IniItem item{"Port", &port, IniInt};
            const IniResult wrote =
                whole ? dll.WriteIniData(p.path.c_str(), &item, 1)
                      : dll.WriteIniItemData(p.path.c_str(), "Port", &port, IniInt);
            IniResult single;
            const std::int32_t read = ReadPort(dll, p.path, single);
            std::int32_t batchRead = -1;
            IniItem batchItem{"Port", &batchRead, IniInt};
            const IniResult batch = dll.ReadIniData(p.path.c_str(), &batchItem, 1);
            const bool readable = single == IniOk && batch == IniOk;
            // IniOk means the readers read it; a failure leaves what they read.
            const std::int32_t expected = wrote == IniOk ? 7 : (p.exists && readable ? 5 : -1);
            Check(wrote == IniOk ? read == 7 && batchRead == 7 && readable
                                 : read == expected && batchRead == expected,
                  check.c_str(),
                  "write gave " + std::to_string(wrote) + ", the readers " +
                      std::to_string(single) + " and " + std::to_string(batch) + ", reading " +
                      std::to_string(read) + " and " + std::to_string(batchRead));
            Check(Get(p.usual) == other, check.c_str(),
                  "another file written: " + Escaped(Get(p.usual)));
            DeleteFileA(p.path.c_str());
            DeleteFileA(p.usual.c_str());
        }
    }
    RemoveDirectoryA(folder.File("sub").c_str());
}

void Run(const Exports &dll, const char *links) {
    // The echo of these calls is of no interest; keep it off the test log.
    std::fflush(stdout);
    int nul = _open("NUL", _O_WRONLY);
    _dup2(nul, 1);
    _close(nul);
    ScratchFolder folder;
    IniResult result;
    VerbatimPaths(dll, folder);

    // Readers and writers share read, write and delete access with others; a
    // file another opener holds is rewritten in place, as it cannot be replaced.
    OtherOpener(dll, folder, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                "held-sharing-all", IniOk, kWritten);
    OtherOpener(dll, folder, FILE_SHARE_READ | FILE_SHARE_WRITE, "held-denying-delete", IniOk,
                kWritten);
    // An opener that denies write access still lets it be read, but not written.
    OtherOpener(dll, folder, FILE_SHARE_READ, "held-denying-write", IniOpenFailed, kStart);

    // Only regular files: a folder and a device are refused by every call.
    std::string sub = folder.File("folder.ini");
    CreateDirectoryA(sub.c_str(), nullptr);
    for (const std::string &path : {sub, std::string("NUL")}) {
        ReadPort(dll, path, result);
        Check(result == IniOpenFailed, path.c_str(), "read gave " + std::to_string(result));
        std::int32_t port;
        IniItem item{"Port", &port, IniInt};
        result = dll.ReadIniData(path.c_str(), &item, 1);
        Check(result == IniOpenFailed, path.c_str(), "batch gave " + std::to_string(result));
        result = WritePort7(dll, path);
        Check(result == IniOpenFailed, path.c_str(), "writeall gave " + std::to_string(result));
    }
    Check((GetFileAttributesA(sub.c_str()) & FILE_ATTRIBUTE_DIRECTORY) != 0, "folder",
          "the folder was replaced");
    RemoveDirectoryA(sub.c_str());

    // A read-only file is not written.
    std::string locked = folder.File("locked.ini");
    Put(locked, kStart);
    SetFileAttributesA(locked.c_str(), FILE_ATTRIBUTE_READONLY);
    result = WritePort7(dll, locked);
    Check(result == IniOpenFailed, "read-only", "writeall gave " + std::to_string(result));
    Check(Get(locked) == kStart, "read-only", "file " + Escaped(Get(locked)));
    SetFileAttributesA(locked.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(locked.c_str());

    // A replacement keeps the file hidden and leaves no temporary file.
    std::string hidden = folder.File("hidden.ini");
    Put(hidden, kStart);
    SetFileAttributesA(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN);
    result = WritePort7(dll, hidden);
    Check(result == IniOk && Get(hidden) == kWritten, "hidden",
          "writeall gave " + std::to_string(result));
    Check((GetFileAttributesA(hidden.c_str()) & FILE_ATTRIBUTE_HIDDEN) != 0, "hidden",
          "the file is no longer hidden");
    Check(FilesIn(folder.Path()) == 1, "hidden", "files left beside it");
    SetFileAttributesA(hidden.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(hidden.c_str());

    // A replacement through a symbolic link replaces the file it leads to, so
    // the link survives. Wine makes no links itself; the test's driver does.
    if (links) {
        std::string link = std::string(links) + "\\link.ini";
        result = WritePort7(dll, link);
        std::string real = Get(std::string(links) + "\\real.ini");
        Check(result == IniOk && real == kWritten, "symlink",
              "writeall gave " + std::to_string(result) + ", target " + Escaped(real));
    } else {
        std::fprintf(stderr, "symlink: not checked, no folder with a link was given\n");
    }

    // A file with a second hard link is written in place: both names read
    // the new content, through either writer.
    const std::string linked = folder.File("linked.ini");
    const std::string second = folder.File("second.ini");
    Put(linked, kStart);
    if (CreateHardLinkA(second.c_str(), linked.c_str(), nullptr)) {
        result = WritePort7(dll, linked);
        Check(result == IniOk && Get(second) == kWritten, "hard-link",
              "writeall gave " + std::to_string(result) + ", other name " + Escaped(Get(second)));
        std::int32_t eight = 8;
        result = dll.WriteIniItemData(second.c_str(), "Port", &eight, IniInt);
        Check(result == IniOk && Get(linked) == Get(second) && ReadPort(dll, linked, result) == 8,
              "hard-link",
              "item write gave " + std::to_string(result) +
                  ", names differ: " + Escaped(Get(linked)) + " / " + Escaped(Get(second)));
        Check(FilesIn(folder.Path()) == 2, "hard-link", "files left beside it");
    } else {
        Check(false, "hard-link", "no hard link made: " + std::to_string(GetLastError()));
    }
    DeleteFileA(second.c_str());
    DeleteFileA(linked.c_str());

    // A missing file whose name leaves no room for a temporary name beside it
    // within MAX_PATH is still created whole, and nothing else is left.
    const std::string stem = folder.File("");
    const std::string longest = stem + std::string(MAX_PATH - 1 - stem.size() - 4, 'n') + ".ini";
    result = WritePort7(dll, longest);
    Check(result == IniOk && Get(longest) == kWritten, "long-missing",
          "writeall gave " + std::to_string(result) + ", file " + Escaped(Get(longest)));
    Check(FilesIn(folder.Path()) == 1, "long-missing", "files left beside it");
    DeleteFileA(longest.c_str());

    // A file in a missing folder is neither read nor created.
    std::string lost = folder.File("missing\\settings.ini");
    result = WritePort7(dll, lost);
    Check(result == IniOpenFailed, "missing-folder", "writeall gave " + std::to_string(result));

    // Last, since a failed echo drops the echo for the library's life: with
    // stdout closed every call returns and stores as before.
    std::string plain = folder.File("plain.ini");
    Put(plain, kStart);
    std::fflush(stdout);
    int saved = _dup(1);
    _close(1);
    std::int32_t port = ReadPort(dll, plain, result);
    IniResult written = WritePort7(dll, plain);
    _dup2(saved, 1);
    _close(saved);
    Check(result == IniOk && port == 5, "no-stdout", "read gave " + std::to_string(result));
    Check(written == IniOk && Get(plain) == kWritten, "no-stdout",
          "writeall gave " + std::to_string(written));
    DeleteFileA(plain.c_str());
}

} // namespace

int main(int argc, char **argv) {
    return WithExports([&](const Exports &dll) {
        Run(dll, argc > 1 ? argv[1] : nullptr);
        return FaultsResult();
    });
}
