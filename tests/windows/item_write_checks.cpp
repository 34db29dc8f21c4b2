// What the single-item write guarantees on Windows beyond the behaviour table,
// through the DLL: after IniOk both readers read the new value in either
// order of records (refused otherwise, the file as it was), a bare name means
// the file in the current folder, a write while another program appends to
// the file at full speed ends in bounded time and memory, writers killed at
// any moment leave nothing that outlasts the next write, a path
// the system's writer cannot take is refused with nothing written, a
// read-only file is not written, a hidden file stays hidden with neither copy
// nor temporary file left, and writers in 8 processes lose none of each
// other's keys, through one path or through two paths to one file.
//   windows_item_write_checks [folder holding link.ini, a symbolic link to real.ini]
//   windows_item_write_checks writer <path> <first key number>   (a child)
//   windows_item_write_checks code-page-932   (run with Wine in a Japanese locale)
//   windows_item_write_checks write-once <path>                  (a child)
//   windows_item_write_checks write-loop <path> <road>           (a child)
#include "checks_win32.h"
#include "scratch_win32.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace tessamere::test;

namespace {

const std::string kStart = "[System Setup]\r\nPort = 5\r\n";
constexpr int kWriters = 8;
constexpr int kKeysEach = 10;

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

// Runs this program with `arguments` as a child. Wine's process creation
// now and then fails under load: a few tries before giving up, the last
// error on stderr.
bool StartChild(const std::string &arguments, PROCESS_INFORMATION &child) {
    std::string command = "\"";
    command.append(Self()).append("\" ").append(arguments);
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (attempt > 0) Sleep(200);
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        child = {};
        if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                           &startup, &child))
            return true;
    }
    std::fprintf(stderr, "CreateProcessA failed: error %lu\n", GetLastError());
    return false;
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

// Where the killed writes of a case go.
enum class Road {
    Item,         // a single-item write, replacing the file
    Whole,        // a whole-file write, replacing the file
    Missing,      // a single-item write of a file that is missing each time
    ItemInPlace,  // a single-item write of a file held open, so in place
    WholeInPlace, // a whole-file write of a file held open, so in place
};

// The file the kill cases start from: long enough that a kill lands part-way.
std::string KillStart() {
    std::string start = "[System Setup]\r\nKeep = 1\r\n";
    for (int line = 0; start.size() < (1u << 20); ++line)
        start += "Line" + std::to_string(line) + " = " + std::string(60, 'v') + "\r\n";
    return start;
}

// One write of the road's kind; `round` varies its length.
IniResult KillWrite(const Exports &dll, const std::string &path, Road road, int round) {
    const std::string text = std::string(static_cast<std::size_t>(round % 2 ? 900 : 3), 'p');
    if (road == Road::Missing) DeleteFileA(path.c_str());
    if (road == Road::Whole || road == Road::WholeInPlace) {
        static const std::string start = KillStart();
        const std::int32_t keep = 1;
        std::vector<IniItem> items = {{"Keep", const_cast<std::int32_t *>(&keep), IniInt},
                                      {"Port", const_cast<char *>(text.c_str()), IniString}};
        // As long as the start file, so that the rewrite takes a while.
        static const std::string filler(1000, 'f');
        static std::vector<std::string> keys;
        for (int i = static_cast<int>(keys.size()); i < 20; ++i)
            keys.push_back("Line" + std::to_string(i));
        for (const std::string &key : keys)
            items.push_back({key.c_str(), const_cast<char *>(filler.c_str()), IniString});
        return dll.WriteIniData(path.c_str(), items.data(),
                                static_cast<std::int32_t>(items.size()));
    }
    return dll.WriteIniItemData(path.c_str(), "Port", text.c_str(), IniString);
}

// Another program's hold on the file that keeps it from being replaced.
HANDLE HoldAgainstReplacement(const std::string &path) {
    return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A writer killed 12 times at varying moments of its writes, each time
// followed by a complete write: after that write nothing is left beside the
// file or in the temporary folder, and the file holds what a write with no
// kill before it leaves.
void KilledWriters(const Exports &dll, const ScratchFolder &folder) {
    const struct {
        const char *name;
        Road road;
    } cases[] = {
        {"item write", Road::Item},
        {"whole-file write", Road::Whole},
        {"item write of a missing file", Road::Missing},
        {"item write in place", Road::ItemInPlace},
        {"whole-file write in place", Road::WholeInPlace},
    };
    const std::string path = folder.File("killed.ini");
    const std::string start = KillStart();
    for (const auto &c : cases) {
        const bool inPlace = c.road == Road::ItemInPlace || c.road == Road::WholeInPlace;
        // What the complete write leaves where no kill came before it.
        Put(path, start);
        HANDLE held = inPlace ? HoldAgainstReplacement(path) : INVALID_HANDLE_VALUE;
        KillWrite(dll, path, c.road, 0);
        const std::string expected = Get(path);
        for (int kill = 0; kill < 12; ++kill) {
            const std::string what = std::string(c.name) + ", kill " + std::to_string(kill);
            PROCESS_INFORMATION child;
            if (!StartChild("write-loop \"" + path + "\" " + std::to_string(int(c.road)), child)) {
                Check(false, "kill", what + ": cannot start the writer");
                break;
            }
            // Once it is at work, at a moment that differs from kill to kill.
            Sleep(300 + 37 * kill);
            TerminateProcess(child.hProcess, 9);
            WaitForSingleObject(child.hProcess, INFINITE);
            CloseHandle(child.hProcess);
            CloseHandle(child.hThread);
            const IniResult result = KillWrite(dll, path, c.road, 0);
            Check(result == IniOk, "kill",
                  what + ": the next write gave " + std::to_string(result));
            Check(Get(path) == expected, "kill", what + ": the file is not what the write leaves");
            Check(FilesIn(folder.Path()) == 1, "kill",
                  what + ": " + std::to_string(FilesIn(folder.Path()) - 1) +
                      " files left beside the file");
            Check(FilesIn(TemporaryFolder(), kCopyPattern) == 0, "kill",
                  what + ": copies left in the temporary folder");
            RemoveFiles(folder.Path(), "*.tmp");
            RemoveFiles(TemporaryFolder(), kCopyPattern);
        }
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
        DeleteFileA(path.c_str());
    }
}

// A file torn by a killed in-place rewrite, with that writer's backup of the
// old content beside it: the next write puts the old content back first, then
// writes, and leaves nothing beside the file; an empty backup is one whose
// rewrite completed, and is only removed.
void TornByKilledRewrite(const Exports &dll, const ScratchFolder &folder) {
    const std::string path = folder.File("torn.ini");
    const std::string old = "[System Setup]\r\nKeep = 1\r\nPort = 5\r\nLast = 9\r\n";
    for (const bool empty : {false, true}) {
        const std::string what = empty ? "empty backup" : "backup";
        const std::string torn = empty ? old : "[System Setup]\r\nKeep = 1\r\nPort = 7777\r\nLa";
        Put(path, torn);
        Put(folder.File(".torn.ini.fffffff1.3.2a.old.tmp"), empty ? "" : old);
        Check(WriteInt(dll, path, "Port", 7) == IniOk, "torn", what + ": write failed");
        Check(ReadInt(dll, path, "Keep") == 1 && ReadInt(dll, path, "Port") == 7 &&
                  ReadInt(dll, path, "Last") == 9,
              "torn", what + ": file " + Escaped(Get(path)));
        Check(FilesIn(folder.Path()) == 1, "torn", what + ": files left beside the file");
    }
    DeleteFileA(path.c_str());
}

// Under the ANSI code page 932, where the system's writer takes keys, values
// and the file as Shift-JIS: a key and value in it are written and read back
// byte for byte; text that is not Shift-JIS (a lead byte with no trail byte)
// is refused, the file as it was, and so is a write to a file holding it.
void CodePage932(const Exports &dll) {
    if (GetACP() != 932) {
        Check(false, "code page 932", "the ANSI code page is " + std::to_string(GetACP()));
        return;
    }
    ScratchFolder folder;
    const std::string path = folder.File("932.ini");
    Put(path, kStart);
    const std::string key = "\x83\x65\x83\x58\x83\x67";              // "test" in katakana
    const std::string value = "\x93\xfa\x96\x7b\x8c\xea = \x82\xa0"; // "Japanese = a"
    Check(dll.WriteIniItemData(path.c_str(), key.c_str(), value.c_str(), IniString) == IniOk,
          "code page 932", "write failed, file " + Escaped(Get(path)));
    std::vector<char> single(1024, '\0'), batch(1024, '\0');
    dll.ReadIniItemData(path.c_str(), key.c_str(), single.data(), IniString);
    const IniItem item{key.c_str(), batch.data(), IniString};
    dll.ReadIniData(path.c_str(), &item, 1);
    Check(single.data() == value && batch.data() == value && ReadInt(dll, path, "Port") == 5,
          "code page 932", "read back " + Escaped(single.data()) + " and " + Escaped(batch.data()));
    const std::string before = Get(path);
    for (const auto &[badKey, badValue] :
         {std::pair<const char *, const char *>{"Bad\x81", "x"}, {"Mode", "x\x81"}}) {
        const IniResult result = dll.WriteIniItemData(path.c_str(), badKey, badValue, IniString);
        Check(result == IniWriteFailed && Get(path) == before, "code page 932",
              Escaped(badKey) + " = " + Escaped(badValue) + ": result " + std::to_string(result) +
                  ", file " + Escaped(Get(path)));
    }
    // Nor is a write to a file that holds such text in another setting.
    const std::string other = kStart + "Mode = x\x81\r\n";
    Put(path, other);
    const IniResult result = WriteInt(dll, path, "Port", 7);
    Check(result == IniWriteFailed && Get(path) == other, "code page 932",
          "another setting not Shift-JIS: result " + std::to_string(result) + ", file " +
              Escaped(Get(path)));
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
    KilledWriters(dll, folder);
    TornByKilledRewrite(dll, folder);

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
    return WithExports([&](const Exports &dll) {
        // Copies of these writes lie apart from those of other tests; the
        // children's lie in their parent's, which looks for what they leave.
        std::optional<OwnTemporaryFolder> temporary;
        if (argc < 3) temporary.emplace();
        if (argc == 3 && std::strcmp(argv[1], "write-once") == 0) {
            gBaseline = WorkingSet();
            CreateThread(nullptr, 0, Watchdog, nullptr, 0, nullptr);
            return WriteInt(dll, argv[2], "Port", 7);
        }
        if (argc == 4 && std::strcmp(argv[1], "write-loop") == 0) {
            const Road road = static_cast<Road>(std::atoi(argv[3]));
            // The echo of its writes is of no interest.
            if (!std::freopen("NUL", "w", stdout)) return 1;
            for (int round = 1;; ++round)
                KillWrite(dll, argv[2], road, round);
        }
        if (argc == 4 && std::strcmp(argv[1], "writer") == 0) {
            const int first = std::atoi(argv[3]);
            for (int key = first; key < first + kKeysEach; ++key)
                if (WriteInt(dll, argv[2], "Key" + std::to_string(key), key) != IniOk) return 1;
            return 0;
        }
        if (argc == 2 && std::strcmp(argv[1], "code-page-932") == 0) {
            // The echo of the reads is of no interest.
            if (!std::freopen("NUL", "w", stdout)) return 1;
            CodePage932(dll);
        } else {
            Run(dll, argc == 2 ? argv[1] : nullptr);
        }
        return FaultsResult();
    });
}
