// What the single-item write guarantees on Windows beyond the behaviour table,
// through the DLL: after IniOk both readers read the new value in either
// order of records (refused otherwise, the file as it was), a bare name means
// the file in the current folder, a write while another program appends to
// the file at full speed ends in bounded time and memory, a path
// the system's writer cannot take is refused with nothing written, a
// read-only file is not written, a hidden file stays hidden with neither copy
// nor temporary file left, and writers in 8 processes lose none of each
// other's keys, through one path or through two paths to one file.
//   windows_item_write_checks [folder holding link.ini, a symbolic link to real.ini]
//   windows_item_write_checks writer <path> <first key number>   (a child)
//   windows_item_write_checks write-once <path>                  (a child)
#include "dll_exports.h"
#include "scratch_win32.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <fstream>
#include <io.h>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

using namespace tessamere::test;

namespace {

const std::string kStart = "[System Setup]\r\nPort = 5\r\n";
constexpr int kWriters = 8;
constexpr int kKeysEach = 10;

int gFaults = 0;

void Check(bool ok, const char *check, const std::string &what) {
    if (ok) return;
    std::fprintf(stderr, "%s: %s\n", check, what.c_str());
    ++gFaults;
}

void Put(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string Get(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())
              : "(missing)";
}

IniResult WriteInt(const Exports &dll, const std::string &path, const std::string &key,
                   std::int32_t value) {
    return dll.WriteIniItemData(path.c_str(), key.c_str(), &value, IniInt);
}

std::int32_t ReadInt(const Exports &dll, const std::string &path, const std::string &key) {
    std::int32_t value = -1;
    dll.ReadIniItemData(path.c_str(), key.c_str(), &value, IniInt);
    return value;
}

// Speed as ReadIniData reads it with B, before it or after it.
std::int32_t BatchSpeed(const Exports &dll, const std::string &path, bool speedFirst) {
    std::int32_t speed = -1, b = -1;
    IniItem items[2] = {{"B", &b, IniInt}, {"Speed", &speed, IniInt}};
    if (speedFirst) std::swap(items[0], items[1]);
    dll.ReadIniData(path.c_str(), items, 2);
    return speed;
}

// Files where the key's first line stands in a later section of the name (or
// after a header without its "]") than the system writer's: a write of it
// lands where every reader reads it, or is refused with the file as it was.
void ReadBackInEveryOrder(const Exports &dll, const ScratchFolder &folder) {
    const struct {
        const char *name;
        std::string bytes;
    } files[] = {
        {"second section", "[System Setup]\r\nA = 1\r\n[Other]\r\nB = 2\r\n"
                           "[System Setup]\r\nSpeed = 4\r\n"},
        {"second section, B in it", "[System Setup]\r\nA = 1\r\n"
                                    "[System Setup]\r\nB = 2\r\nSpeed = 4\r\n"},
        {"header without ]", "[System Setup]\r\nA = 1\r\n[System Setup\r\nB = 2\r\n"
                             "Speed = 4\r\n"},
    };
    const std::string path = folder.File("orders.ini");
    for (const auto &file : files) {
        Put(path, file.bytes);
        const IniResult result = WriteInt(dll, path, "Speed", 9);
        const std::int32_t expected = result == IniOk ? 9 : 4;
        const std::string what = std::string(file.name) + ", result " + std::to_string(result);
        Check(result == IniOk || (result == IniWriteFailed && Get(path) == file.bytes), "read-back",
              what + ", file " + Escaped(Get(path)));
        Check(ReadInt(dll, path, "Speed") == expected && BatchSpeed(dll, path, true) == expected &&
                  BatchSpeed(dll, path, false) == expected && ReadInt(dll, path, "B") == 2,
              "read-back",
              what + ": Speed reads " + std::to_string(ReadInt(dll, path, "Speed")) + ", " +
                  std::to_string(BatchSpeed(dll, path, true)) + " first, " +
                  std::to_string(BatchSpeed(dll, path, false)) + " after B");
    }
    DeleteFileA(path.c_str());
}

std::string Self() {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    return std::string(path, length);
}

// Runs this program with `arguments` as a child.
bool StartChild(const std::string &arguments, PROCESS_INFORMATION &child) {
    std::string command = "\"";
    command.append(Self()).append("\" ").append(arguments);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    child = {};
    return CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &child);
}

// Another program that appends to the file as fast as it can, to at most
// kAppendedAtMost bytes, until told to stop.
constexpr LONGLONG kAppendedAtMost = 256LL << 20;
struct Appender {
    std::string path;
    volatile LONG stop = 0;
    HANDLE started = CreateEventA(nullptr, TRUE, FALSE, nullptr);
};

DWORD WINAPI Append(void *context) {
    auto *appender = static_cast<Appender *>(context);
    HANDLE file = CreateFileA(appender->path.c_str(), FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    std::string block;
    while (block.size() < (64u << 10))
        block += "Appended = " + std::string(50, 'a') + "\r\n";
    LONGLONG written = 0;
    while (!appender->stop && written < kAppendedAtMost) {
        DWORD put = 0;
        if (!WriteFile(file, block.data(), static_cast<DWORD>(block.size()), &put, nullptr)) break;
        written += put;
        if (written > (8 << 20)) SetEvent(appender->started);
    }
    SetEvent(appender->started);
    CloseHandle(file);
    return 0;
}

// The working set of this process.
SIZE_T WorkingSet() {
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
    return memory.WorkingSetSize;
}

// The bounds a write-once child holds its write to.
constexpr DWORD kWriteWithinMs = 20000;
constexpr SIZE_T kFileAtStart = 4u << 20;
constexpr SIZE_T kMemoryBound = 16 * kFileAtStart;
constexpr int kOverTime = 97;
constexpr int kOverMemory = 98;
SIZE_T gBaseline = 0;

// The child's watchdog: ends it when its write takes longer than
// kWriteWithinMs or its working set grows by more than kMemoryBound.
DWORD WINAPI Watchdog(void *) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (WorkingSet() > gBaseline + kMemoryBound)
            TerminateProcess(GetCurrentProcess(), kOverMemory);
        if (GetTickCount() - start > kWriteWithinMs)
            TerminateProcess(GetCurrentProcess(), kOverTime);
        Sleep(2);
    }
}

// A single-item write in a child with a watchdog, while another program
// appends to the file at full speed: the write ends in time, its result IniOk
// or IniWriteFailed, its working set grown by less than 16 times the file's
// size when the write began.
void WhileAppending(const ScratchFolder &folder) {
    const std::string path = folder.File("appended.ini");
    std::string start = kStart;
    while (start.size() < kFileAtStart)
        start += "Line" + std::to_string(start.size()) + " = " + std::string(40, 'v') + "\r\n";
    Put(path, start);
    Appender appender{path};
    HANDLE thread = CreateThread(nullptr, 0, Append, &appender, 0, nullptr);
    WaitForSingleObject(appender.started, INFINITE);
    PROCESS_INFORMATION child;
    if (!StartChild("write-once \"" + path + "\"", child)) {
        Check(false, "appender", "cannot start the writer");
    } else {
        WaitForSingleObject(child.hProcess, INFINITE);
        DWORD code = 99;
        GetExitCodeProcess(child.hProcess, &code);
        Check(code != kOverTime, "appender", "the write did not end within 20 s");
        Check(code != kOverMemory, "appender", "the write's memory grew by 64 MB or more");
        Check(code == IniOk || code == IniWriteFailed || code == kOverTime || code == kOverMemory,
              "appender", "the write gave " + std::to_string(code));
        CloseHandle(child.hProcess);
        CloseHandle(child.hThread);
    }
    appender.stop = 1;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    CloseHandle(appender.started);
    DeleteFileA(path.c_str());
    Check(FilesIn(TemporaryFolder(), kCopyPattern) == 0, "appender",
          "copies left in the temporary folder");
}

// Writers in `kWriters` processes at once, each storing its own keys, through
// the paths in turn; `files` is what the folder holds when all is done.
void ManyProcesses(const Exports &dll, const std::vector<std::string> &paths,
                   const std::string &folder, std::size_t files, const char *check) {
    Put(paths[0], kStart);
    std::vector<PROCESS_INFORMATION> children;
    for (int i = 0; i < kWriters; ++i) {
        PROCESS_INFORMATION child;
        if (StartChild("writer \"" + paths[i % paths.size()] + "\" " +
                           std::to_string(i * kKeysEach),
                       child))
            children.push_back(child);
        else
            Check(false, check, "cannot start a writer");
    }
    for (PROCESS_INFORMATION &child : children) {
        WaitForSingleObject(child.hProcess, 120000);
        DWORD code = 1;
        GetExitCodeProcess(child.hProcess, &code);
        Check(code == 0, check, "a writer's call failed");
        CloseHandle(child.hProcess);
        CloseHandle(child.hThread);
    }
    int kept = 0;
    for (int key = 0; key < kWriters * kKeysEach; ++key)
        kept += ReadInt(dll, paths[0], "Key" + std::to_string(key)) == key;
    Check(kept == kWriters * kKeysEach, check,
          std::to_string(kept) + " of " + std::to_string(kWriters * kKeysEach) + " keys kept");
    Check(ReadInt(dll, paths[0], "Port") == 5, check, "Port lost");
    Check(FilesIn(folder) == files && FilesIn(TemporaryFolder(), kCopyPattern) == 0, check,
          "files left behind");
}

void Run(const Exports &dll, const char *links) {
    // The echo of the reads is of no interest; keep it off the test log.
    std::fflush(stdout);
    int nul = _open("NUL", _O_WRONLY);
    _dup2(nul, 1);
    _close(nul);
    ScratchFolder folder;
    ReadBackInEveryOrder(dll, folder);
    WhileAppending(folder);

    // A bare name is the file in the current folder, for writes and reads alike.
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, MAX_PATH);
    const std::string strayPath = std::string(windows) + "\\tessamere-bare.ini";
    SetCurrentDirectoryA(folder.Path().c_str());
    Check(WriteInt(dll, "tessamere-bare.ini", "Port", 7) == IniOk, "bare-name", "write failed");
    Check(Get(folder.File("tessamere-bare.ini")) == "[System Setup]\r\nPort=7\r\n", "bare-name",
          "file " + Escaped(Get(folder.File("tessamere-bare.ini"))));
    Check(ReadInt(dll, "tessamere-bare.ini", "Port") == 7, "bare-name", "not read back");
    Check(GetFileAttributesA(strayPath.c_str()) == INVALID_FILE_ATTRIBUTES, "bare-name",
          "written into the Windows folder");
    DeleteFileA(folder.File("tessamere-bare.ini").c_str());

    // A path of MAX_PATH or more is refused with nothing written; the longest
    // other one is written whole (in place, as no temporary file beside it can
    // be named), nothing left behind either way.
    for (std::size_t length : {std::size_t(MAX_PATH) + 10, std::size_t(MAX_PATH) - 1}) {
        const std::string stem = folder.File("");
        const std::string path = stem + std::string(length - stem.size() - 4, 'n') + ".ini";
        // Where the system can remove what it made.
        if (length < MAX_PATH) Put(path, kStart);
        const std::string before = Get(path);
        const IniResult result = WriteInt(dll, path, "Port", 7);
        const std::string what = std::to_string(path.size()) + " characters: ";
        if (length >= MAX_PATH) {
            Check(result == IniWriteFailed, "long-path", what + "not refused");
        } else {
            Check(result == IniOk && ReadInt(dll, path, "Port") == 7, "long-path",
                  what + "not written");
        }
        if (result != IniOk) Check(Get(path) == before, "long-path", what + "file changed");
        Check(FilesIn(folder.Path()) == (before == kStart ? 1u : 0u) &&
                  FilesIn(TemporaryFolder(), kCopyPattern) == 0,
              "long-path", what + "files left behind");
        DeleteFileA(path.c_str());
    }

    // A read-only file is not written.
    const std::string locked = folder.File("locked.ini");
    Put(locked, kStart);
    SetFileAttributesA(locked.c_str(), FILE_ATTRIBUTE_READONLY);
    Check(WriteInt(dll, locked, "Port", 7) == IniWriteFailed, "read-only", "not refused");
    Check(Get(locked) == kStart, "read-only", "file " + Escaped(Get(locked)));
    SetFileAttributesA(locked.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(locked.c_str());

    // A replacement keeps the file hidden and leaves neither copy nor temporary file.
    const std::string hidden = folder.File("hidden.ini");
    Put(hidden, kStart);
    SetFileAttributesA(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN);
    Check(WriteInt(dll, hidden, "Port", 7) == IniOk && ReadInt(dll, hidden, "Port") == 7, "hidden",
          "not written");
    Check((GetFileAttributesA(hidden.c_str()) & FILE_ATTRIBUTE_HIDDEN) != 0, "hidden",
          "the file is no longer hidden");
    Check(FilesIn(folder.Path()) == 1 && FilesIn(TemporaryFolder(), kCopyPattern) == 0, "hidden",
          "files left behind");
    SetFileAttributesA(hidden.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(hidden.c_str());

    ManyProcesses(dll, {folder.File("shared.ini")}, folder.Path(), 1, "processes");
    // Half of them through a symbolic link to the file: both paths take the
    // file's one lock. Wine makes no links itself; the test's driver does.
    if (links)
        ManyProcesses(dll, {std::string(links) + "\\real.ini", std::string(links) + "\\link.ini"},
                      links, 2, "two paths");
    SetCurrentDirectoryA(windows);
}

} // namespace

int main(int argc, char **argv) {
    try {
        // Copies of these writes lie apart from those of other tests.
        const OwnTemporaryFolder temporary;
        Exports dll{};
        std::string fault;
        if (!LoadExports(dll, fault)) {
            std::fprintf(stderr, "%s\n", fault.c_str());
            return 1;
        }
        if (argc == 3 && std::strcmp(argv[1], "write-once") == 0) {
            gBaseline = WorkingSet();
            CreateThread(nullptr, 0, Watchdog, nullptr, 0, nullptr);
            return WriteInt(dll, argv[2], "Port", 7);
        }
        if (argc == 4 && std::strcmp(argv[1], "writer") == 0) {
            const int first = std::atoi(argv[3]);
            for (int key = first; key < first + kKeysEach; ++key)
                if (WriteInt(dll, argv[2], "Key" + std::to_string(key), key) != IniOk) return 1;
            return 0;
        }
        Run(dll, argc == 2 ? argv[1] : nullptr);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    std::fprintf(stderr, "%d faults\n", gFaults);
    return gFaults == 0 ? 0 : 1;
}
