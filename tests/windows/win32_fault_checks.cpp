// Both writers with the k-th Windows call of the library made to fail, for
// every k the write reaches, replacing the file and rewriting it in place (in
// a folder where no temporary file can be made beside it, and with the file
// held open by another program): the result is a failure or IniOk, the file
// holds its old content or the new byte for byte (the new one for IniOk, the
// old one for a failure), and nothing else is left beside it. A close or a
// release that fails has still let go of its handle. Then both writers with
// the file's lock held elsewhere: they give up after the bound, the file
// untouched, and with the file replaced after every lock: they start over
// only while the wait lasts. Then another program at work in the folder at
// the commit: it can neither write, rename nor delete the writer's new file,
// and a file it stores where a missing one is being written, or renames over
// the file, is kept.
// Then rewrites in place that fail part-way: the old content is put back, or
// where that fails too, stays in a copy beside the file. Last, a whole-file
// write of a text past 4 GiB whose first write fails: its sizes counted
// without wrapping on a 32-bit system, and the heap left whole.
#include "checks_win32.h"
#include "echo/echo.h"
#include "platform/file_lock_win32.h"
#include "platform/file_replacement.h"
#include "platform/os_calls_win32.h"
#include "read/read.h"
#include "scratch_win32.h"
#include "write/write.h"

#include <cstdio>
#include <malloc.h>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

using namespace tessamere;
using test::FileBytes;
using test::FilesIn;
using test::kCopyPattern;
using test::Put;
using test::RemoveFiles;
using test::TemporaryFolder;

namespace {

int gCalls = 0;
int gFailAt = 0;
const char *gFailed = nullptr;
// What a SetFileInformationByHandle that failed was to set.
FILE_INFO_BY_HANDLE_CLASS gFailedKind;

// The calls the fakes pass on to: the system's, or with the temporary file's
// creation beside the settings file refused.
Win32Calls gBase = kSystemWin32Calls;

HANDLE WINAPI RefusingTemporaries(LPCSTR path, DWORD access, DWORD share,
                                  LPSECURITY_ATTRIBUTES security, DWORD disposition,
                                  DWORD attributes, HANDLE model) {
    // The temporary names beside settings.ini are ".settings.ini.*.tmp".
    const std::string name = path;
    if (disposition == CREATE_NEW && name.find("\\.settings.ini.") != std::string::npos) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    return kSystemWin32Calls.CreateFileA(path, access, share, security, disposition, attributes,
                                         model);
}

bool FailsNow(const char *name) {
    if (++gCalls != gFailAt) return false;
    gFailed = name;
    SetLastError(ERROR_WRITE_FAULT);
    return true;
}

template <auto A, auto B> constexpr bool SameEntry() {
    if constexpr (std::is_same_v<decltype(A), decltype(B)>)
        return A == B;
    else
        return false;
}

// What each call returns when it fails.
template <auto Member, typename R> R Failure() {
    if constexpr (SameEntry<Member, &Win32Calls::CreateFileA>())
        return INVALID_HANDLE_VALUE;
    else if constexpr (SameEntry<Member, &Win32Calls::SetFilePointer>())
        return INVALID_SET_FILE_POINTER;
    else if constexpr (SameEntry<Member, &Win32Calls::WaitForSingleObject>())
        return WAIT_FAILED;
    else if constexpr (SameEntry<Member, &Win32Calls::GetFileType>())
        return FILE_TYPE_UNKNOWN;
    else if constexpr (SameEntry<Member, &Win32Calls::FindFirstFileA>())
        return INVALID_HANDLE_VALUE;
    else
        return R{};
}

template <auto Member, typename Fn> struct Fake;
template <auto Member, typename R, typename... A> struct Fake<Member, R(WINAPI *)(A...)> {
    static const char *name;
    static R WINAPI Call(A... args) {
        // A handle that is closed or released stays so, whatever is reported.
        constexpr bool letsGo = SameEntry<Member, &Win32Calls::CloseHandle>() ||
                                SameEntry<Member, &Win32Calls::ReleaseMutex>() ||
                                SameEntry<Member, &Win32Calls::FindClose>();
        if (letsGo) {
            R done = (gBase.*Member)(args...);
            return FailsNow(name) ? R{} : done;
        }
        if (!FailsNow(name)) return (gBase.*Member)(args...);
        if constexpr (SameEntry<Member, &Win32Calls::SetFileInformationByHandle>())
            gFailedKind = std::get<1>(std::tuple<A...>(args...));
        return Failure<Member, R>();
    }
};
template <auto Member, typename R, typename... A>
const char *Fake<Member, R(WINAPI *)(A...)>::name = nullptr;

template <auto Member> void Swap(Win32Calls &calls, const char *name) {
    using Fn = std::remove_reference_t<decltype(calls.*Member)>;
    Fake<Member, Fn>::name = name;
    calls.*Member = &Fake<Member, Fn>::Call;
}

// The table with every entry failing once its turn comes, built from the
// table's own list, so that no entry can be left out of the sweep.
Win32Calls FaultyCalls() {
    Win32Calls calls = kSystemWin32Calls;
#define TESSAMERE_SWAP(call) Swap<&Win32Calls::call>(calls, #call);
    TESSAMERE_WIN32_CALLS(TESSAMERE_SWAP)
#undef TESSAMERE_SWAP
    return calls;
}

// Where a write lands.
enum class Place {
    Replaced,    // a temporary file renamed over the file
    NoTemporary, // in place, as no file can be made beside it (nor a copy)
    HeldOpen,    // in place, as another program holds the file open
};

struct Write {
    const char *name;
    std::optional<std::string> old; // empty: no file
    bool whole;                     // WriteIniData, else WriteIniItemData
    Place place;
};

// Another program's hold on `path` that denies deleting and renaming it.
HANDLE HoldOpen(const std::string &path) {
    return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Whether every temporary file beside settings.ini in `folder` holds `bytes`.
bool CopiesHold(const std::string &folder, const std::string &bytes) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\.settings.ini.*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return true;
    bool all = true;
    do
        all = all && FileBytes(folder + "\\" + found.cFileName) == bytes;
    while (FindNextFileA(search, &found));
    FindClose(search);
    return all;
}

// Reports a case's fault, if it has one, and clears what the case left beside
// the file and in the temporary folder.
void EndCase(const char *name, const std::string &fault, const std::string &folder, int &faults) {
    if (!fault.empty()) {
        std::fprintf(stderr, "%s: %s\n", name, fault.c_str());
        ++faults;
    }
    RemoveFiles(folder, "*.tmp");
    RemoveFiles(TemporaryFolder(), kCopyPattern);
}

int Sweep(const Write &write, const std::string &folder, std::set<std::string> &failedCalls) {
    const std::string path = folder + "\\settings.ini";
    const std::int32_t two = 2;
    const IniItem item{"B", const_cast<std::int32_t *>(&two), IniInt};
    // What a killed writer of the file left beside it, and one of another
    // file in the temporary folder, each of a process that has ended (no
    // process has an odd id); they are removed after each write, and told
    // apart from what the write itself leaves.
    const std::string leftovers[] = {folder + "\\.settings.ini.fffffff1.0.0.tmp",
                                     TemporaryFolder() + "\\.tessamere.ini.fffffff1.0.0.tmp"};
    bool leftoversRemoved = false;
    auto run = [&] {
        DeleteFileA(path.c_str());
        if (write.old) Put(path, *write.old);
        for (const std::string &leftover : leftovers)
            Put(leftover, "left");
        HANDLE held = write.place == Place::HeldOpen ? HoldOpen(path) : INVALID_HANDLE_VALUE;
        const IniResult result = write.whole ? WriteItems(path.c_str(), &item, 1)
                                             : WriteItem(path.c_str(), "B", &two, IniInt);
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
        // The copies in the temporary folder are the single-item write's.
        leftoversRemoved = !FileBytes(leftovers[0]) && (write.whole || !FileBytes(leftovers[1]));
        for (const std::string &leftover : leftovers)
            DeleteFileA(leftover.c_str());
        return result;
    };
    int faults = 0;
    auto fault = [&](const std::string &what) {
        std::fprintf(stderr, "%s, failed call %d (%s): %s\n", write.name, gFailAt,
                     gFailed ? gFailed : "none", what.c_str());
        ++faults;
    };
    gBase = kSystemWin32Calls;
    if (write.place == Place::NoTemporary) gBase.CreateFileA = RefusingTemporaries;
    gWin32 = gBase;
    if (run() != IniOk) fault("fails with no failing call");
    if (!leftoversRemoved) fault("what a killed writer left is not removed");
    const std::optional<std::string> updated = FileBytes(path);
    const Win32Calls faulty = FaultyCalls();
    for (gFailAt = 1;; ++gFailAt) {
        gCalls = 0;
        gFailed = nullptr;
        gWin32 = faulty;
        IniResult result = run();
        gWin32 = gBase;
        if (!gFailed) {
            if (result != IniOk) fault("fails with no failing call");
            break;
        }
        failedCalls.insert(gFailed);
        std::optional<std::string> now = FileBytes(path);
        if (result == IniOk ? now != updated : now != write.old)
            fault("result " + std::to_string(result) + " with the file " +
                  (now ? (now == updated     ? "new"
                          : now == write.old ? "old"
                                             : "torn")
                       : "missing"));
        if (result != IniOk && result != IniWriteFailed && result != IniOpenFailed)
            fault("result " + std::to_string(result));
        // Only a failed removal may leave its file; it is cleared for the next round.
        const std::string failed = gFailed;
        const bool removal = failed == "DeleteFileA" || (failed == "SetFileInformationByHandle" &&
                                                         gFailedKind == FileDispositionInfo);
        if ((FilesIn(folder) != (now ? 1u : 0u) || FilesIn(TemporaryFolder(), kCopyPattern) != 0) &&
            !removal)
            fault("files left beside it or in the temporary folder");
        RemoveFiles(folder, "*.tmp");
        RemoveFiles(TemporaryFolder(), kCopyPattern);
    }
    gWin32 = kSystemWin32Calls;
    gBase = kSystemWin32Calls;
    return faults;
}

struct LockHolder {
    std::string path;
    HANDLE taken = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
};

DWORD WINAPI HoldLock(void *context) {
    auto *holder = static_cast<LockHolder *>(context);
    BY_HANDLE_FILE_INFORMATION file{};
    HANDLE held = CreateFileA(holder->path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    GetFileInformationByHandle(held, &file);
    CloseHandle(held);
    HANDLE lock = TakeFileLock(file, INFINITE);
    SetEvent(holder->taken);
    WaitForSingleObject(holder->done, INFINITE);
    ReleaseWriterLock(lock);
    return 0;
}

// Another thread holds the file's writer lock for longer than the bound.
int LockHeld(const std::string &folder) {
    const std::string path = folder + "\\held.ini";
    const std::string old = "[System Setup]\r\nA = 1\r\n";
    Put(path, old);
    LockHolder holder{path};
    HANDLE thread = CreateThread(nullptr, 0, HoldLock, &holder, 0, nullptr);
    WaitForSingleObject(holder.taken, INFINITE);
    const std::int32_t two = 2;
    const IniItem item{"B", const_cast<std::int32_t *>(&two), IniInt};
    int faults = 0;
    const IniResult single = WriteItem(path.c_str(), "B", &two, IniInt);
    const IniResult whole = WriteItems(path.c_str(), &item, 1);
    if (single != IniWriteFailed || whole != IniWriteFailed || FileBytes(path) != old) {
        std::fprintf(stderr, "lock held: single-item %d, whole-file %d, file %s\n", single, whole,
                     FileBytes(path) == old ? "as it was" : "changed");
        ++faults;
    }
    SetEvent(holder.done);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    CloseHandle(holder.taken);
    CloseHandle(holder.done);
    if (WriteItem(path.c_str(), "B", &two, IniInt) != IniOk) {
        std::fprintf(stderr, "lock let go: the single-item write still fails\n");
        ++faults;
    }
    DeleteFileA(path.c_str());
    return faults;
}

// What another program does to the folder at the moment of the commit.
enum class Act {
    OverwriteTemporary, // writes its bytes into the writer's temporary file
    RenameTemporary,    // renames that file away and puts its own under the name
    DeleteTemporary,    // deletes that file and puts its own under the name
    StoreFile,          // stores its own settings file under the file's name
    ReplaceFile,        // renames its own settings file over the file
};

// When it acts.
enum class Moment {
    Rename,        // just before the writer's rename
    FlushFails,    // just before the writer's flush, which then fails
    LetGo,         // once the writer lets go of the file it read
    RenameRefused, // just before the writer's rename, which is then refused
};

const std::string kForeignBytes = "[System Setup]\r\nX = 9\r\n";

Act gAct;
bool gActed = false;
std::string gFolder;

// The writer's temporary file beside the settings file, or "" while it has none.
std::string WritersTemporary() {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((gFolder + "\\.settings.ini.*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return "";
    FindClose(search);
    return gFolder + "\\" + found.cFileName;
}

// The other program at work; true when the system let it do what it tried.
bool ActForeign() {
    const std::string file = gFolder + "\\settings.ini";
    if (gAct == Act::StoreFile) {
        Put(file, kForeignBytes);
        return true;
    }
    if (gAct == Act::ReplaceFile) {
        const std::string own = gFolder + "\\foreign.new";
        Put(own, kForeignBytes);
        return MoveFileExA(own.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
    const std::string temporary = WritersTemporary();
    if (temporary.empty()) return false;
    if (gAct == Act::OverwriteTemporary) {
        HANDLE held = CreateFileA(temporary.c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (held == INVALID_HANDLE_VALUE) return false;
        DWORD put = 0;
        WriteFile(held, kForeignBytes.data(), static_cast<DWORD>(kForeignBytes.size()), &put,
                  nullptr);
        CloseHandle(held);
        return true;
    }
    const bool gone = gAct == Act::RenameTemporary
                          ? MoveFileExA(temporary.c_str(), (gFolder + "\\away.tmp").c_str(), 0)
                          : DeleteFileA(temporary.c_str());
    if (gone) Put(temporary, kForeignBytes);
    return gone;
}

bool gForeignDone = false;

// The other program acts just before the writer's rename.
BOOL WINAPI ActsBeforeRename(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID info, DWORD size) {
    if (kind == FileRenameInfo && !gActed) {
        gActed = true;
        gForeignDone = ActForeign();
    }
    return kSystemWin32Calls.SetFileInformationByHandle(file, kind, info, size);
}

// The same, and the rename is refused as where another opener holds the file.
BOOL WINAPI ActsAndRenameRefused(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID info,
                                 DWORD size) {
    if (kind != FileRenameInfo || gActed)
        return kSystemWin32Calls.SetFileInformationByHandle(file, kind, info, size);
    gActed = true;
    gForeignDone = ActForeign();
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

// The settings file as it was before the write.
BY_HANDLE_FILE_INFORMATION gRead;

bool IsRead(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info;
    return kSystemWin32Calls.GetFileInformationByHandle(handle, &info) &&
           info.dwVolumeSerialNumber == gRead.dwVolumeSerialNumber &&
           info.nFileIndexHigh == gRead.nFileIndexHigh && info.nFileIndexLow == gRead.nFileIndexLow;
}

// The other program acts once the writer, at the commit, has closed the file
// it read.
BOOL WINAPI ActsOnLetGo(HANDLE handle) {
    const bool read = !gActed && IsRead(handle) && !WritersTemporary().empty();
    const BOOL closed = kSystemWin32Calls.CloseHandle(handle);
    if (read) {
        gActed = true;
        gForeignDone = ActForeign();
    }
    return closed;
}

// The other program acts just before the writer's flush, which then fails.
BOOL WINAPI ActsAndFlushFails(HANDLE file) {
    if (gActed) return kSystemWin32Calls.FlushFileBuffers(file);
    gActed = true;
    gForeignDone = ActForeign();
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
}

// Another program that overwrites, renames or deletes the writer's temporary
// file at the commit cannot make its bytes land; one that stores a file where
// a missing one is being written, or renames its own over the file read, keeps
// it, and the write lands in it or fails.
int ForeignAtCommit(const std::string &folder) {
    struct Case {
        const char *name;
        bool exists; // the settings file is there before the write
        bool whole;  // WriteIniData, else WriteIniItemData
        Act act;
        Moment moment;
    };
    const Case cases[] = {
        {"overwrite the temporary file, item write", true, false, Act::OverwriteTemporary,
         Moment::Rename},
        {"overwrite the temporary file, whole-file write", true, true, Act::OverwriteTemporary,
         Moment::Rename},
        {"rename the temporary file away, item write", true, false, Act::RenameTemporary,
         Moment::Rename},
        {"rename the temporary file away, whole-file write", true, true, Act::RenameTemporary,
         Moment::Rename},
        {"delete the temporary file, whole-file write", true, true, Act::DeleteTemporary,
         Moment::Rename},
        {"overwrite the new file of a missing one, item write", false, false,
         Act::OverwriteTemporary, Moment::Rename},
        {"rename the new file of a missing one away, whole-file write", false, true,
         Act::RenameTemporary, Moment::Rename},
        {"store a file where a missing one is written, item write", false, false, Act::StoreFile,
         Moment::Rename},
        {"store a file where a missing one is written, whole-file write", false, true,
         Act::StoreFile, Moment::Rename},
        {"store a file where a missing one fails, item write", false, false, Act::StoreFile,
         Moment::FlushFails},
        {"store a file where a missing one fails, whole-file write", false, true, Act::StoreFile,
         Moment::FlushFails},
        {"rename a file over the one read, item write", true, false, Act::ReplaceFile,
         Moment::LetGo},
        {"rename a file over the one read, whole-file write", true, true, Act::ReplaceFile,
         Moment::LetGo},
        {"rename a file over the one read as the rename is refused, item write", true, false,
         Act::ReplaceFile, Moment::RenameRefused},
        {"rename a file over the one read as the rename is refused, whole-file write", true, true,
         Act::ReplaceFile, Moment::RenameRefused},
    };
    const std::string path = folder + "\\settings.ini";
    const std::string old = "[System Setup]\r\nA = 1\r\n";
    const std::int32_t two = 2;
    const IniItem item{"B", const_cast<std::int32_t *>(&two), IniInt};
    gFolder = folder;
    int faults = 0;
    for (const Case &c : cases) {
        DeleteFileA(path.c_str());
        if (c.exists) {
            Put(path, old);
            HANDLE read =
                CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            GetFileInformationByHandle(read, &gRead);
            CloseHandle(read);
        }
        gActed = false;
        gForeignDone = false;
        gAct = c.act;
        gWin32 = kSystemWin32Calls;
        if (c.moment == Moment::FlushFails)
            gWin32.FlushFileBuffers = ActsAndFlushFails;
        else if (c.moment == Moment::LetGo)
            gWin32.CloseHandle = ActsOnLetGo;
        else if (c.moment == Moment::RenameRefused)
            gWin32.SetFileInformationByHandle = ActsAndRenameRefused;
        else
            gWin32.SetFileInformationByHandle = ActsBeforeRename;
        const IniResult result = c.whole ? WriteItems(path.c_str(), &item, 1)
                                         : WriteItem(path.c_str(), "B", &two, IniInt);
        gWin32 = kSystemWin32Calls;
        std::int32_t a = -1, b = -1, x = -1;
        ReadItem(path.c_str(), "A", &a, IniInt);
        ReadItem(path.c_str(), "B", &b, IniInt);
        ReadItem(path.c_str(), "X", &x, IniInt);
        // The other program's own file at the name, kept.
        const bool stored = c.act == Act::StoreFile || c.act == Act::ReplaceFile;
        std::string fault;
        if (!gActed)
            fault = "the other program never came to act";
        else if (!stored && gForeignDone)
            fault = "the temporary file was open to another program";
        else if (c.act == Act::ReplaceFile && !gForeignDone)
            fault = "the other program could not rename its file over the file";
        else if (c.moment == Moment::FlushFails)
            fault = result != IniWriteFailed || FileBytes(path) != kForeignBytes
                        ? "result " + std::to_string(result) + ", the other program's file lost"
                        : "";
        else if (result != IniOk || b != 2)
            fault = "result " + std::to_string(result) + ", B " + std::to_string(b);
        // Landing in the other program's file keeps its settings, but for a
        // whole-file write, which replaces them.
        else if (stored && !c.whole && x != 9)
            fault = "the other program's file lost";
        else if (!stored && x != -1)
            fault = "the other program's bytes landed";
        else if (c.whole && FileBytes(path) != "[System Setup]\r\nB = 2\r\n")
            fault = "the whole-file write's content is not all the file holds";
        else if (c.exists && !c.whole && c.act != Act::ReplaceFile && a != 1)
            fault = "the file's other setting lost";
        if (fault.empty() && FilesIn(folder) != 1) fault = "files left beside it";
        EndCase(c.name, fault, folder, faults);
    }
    DeleteFileA(path.c_str());
    return faults;
}

// A clock through the table that runs fast, from just before its wrap, so
// that the writers' wait is spent in a few calls.
DWORD gTicks = 0;
DWORD gTickStep = 0;
DWORD WINAPI FastTicks() {
    return gTicks += gTickStep;
}

// Another program that replaces the file every time a writer has locked it:
// each look at the file finds another one. The made-up files' indexes have
// their top bit set, which no real file's here has, so that the locks they
// name are never those of a file that a check running beside this one writes.
DWORD gIdentities = 0;
BOOL WINAPI NewIdentity(HANDLE file, LPBY_HANDLE_FILE_INFORMATION info) {
    if (!kSystemWin32Calls.GetFileInformationByHandle(file, info)) return FALSE;
    info->nFileIndexHigh |= 0x80000000u;
    info->nFileIndexLow += ++gIdentities;
    return TRUE;
}

struct BoundedWrite {
    bool whole; // WriteIniData, else WriteIniItemData
    const char *path;
    IniResult result = IniOk;
};

DWORD WINAPI RunBoundedWrite(void *context) {
    auto *write = static_cast<BoundedWrite *>(context);
    const std::int32_t two = 2;
    const IniItem item{"B", const_cast<std::int32_t *>(&two), IniInt};
    write->result = write->whole ? WriteItems(write->path, &item, 1)
                                 : WriteItem(write->path, "B", &two, IniInt);
    return 0;
}

// A writer that finds another file after each lock starts over only while its
// wait lasts, then fails with the file untouched; the first attempt is made
// even when the wait is spent by then. The writes run on a thread of their
// own: one that does not end in time fails the checks rather than hanging.
int EndlessReplacement(const std::string &folder) {
    struct Case {
        const char *name;
        bool whole;     // WriteIniData, else WriteIniItemData
        bool replaced;  // another file at every look
        DWORD tickStep; // how far the clock moves at each reading
        IniResult expected;
    };
    const Case cases[] = {
        {"replaced at every lock, item write", false, true, 100, IniWriteFailed},
        {"replaced at every lock, whole-file write", true, true, 100, IniWriteFailed},
        {"wait spent at the first lock, item write", false, false, 10000, IniOk},
        {"wait spent at the first lock, whole-file write", true, false, 10000, IniOk},
    };
    const std::string path = folder + "\\replaced.ini";
    const std::string old = "[System Setup]\r\nA = 1\r\n";
    const DWORD start = 0xFFFFFFFFu - 1000;
    int faults = 0;
    for (const Case &c : cases) {
        Put(path, old);
        gTicks = start;
        gTickStep = c.tickStep;
        gIdentities = 0;
        gWin32 = kSystemWin32Calls;
        gWin32.GetTickCount = FastTicks;
        if (c.replaced) gWin32.GetFileInformationByHandle = NewIdentity;
        BoundedWrite write{c.whole, path.c_str()};
        HANDLE thread = CreateThread(nullptr, 0, RunBoundedWrite, &write, 0, nullptr);
        if (WaitForSingleObject(thread, 20000) != WAIT_OBJECT_0) {
            std::fprintf(stderr, "%s: the writer did not give up within 20 s\n", c.name);
            std::fflush(stderr);
            TerminateProcess(GetCurrentProcess(), 1);
        }
        CloseHandle(thread);
        gWin32 = kSystemWin32Calls;
        const std::optional<std::string> now = FileBytes(path);
        std::int32_t a = -1, b = -1;
        std::string fault;
        if (write.result != c.expected)
            fault = "result " + std::to_string(write.result);
        else if (c.replaced && gTicks - start < kLockWaitSeconds * 1000u)
            fault = "gave up before its wait was spent";
        else if (c.replaced && now != old)
            fault = "the file is not as it was";
        else if (!c.replaced &&
                 (ReadItem(path.c_str(), "B", &b, IniInt) != IniOk || b != 2 ||
                  (!c.whole && (ReadItem(path.c_str(), "A", &a, IniInt) != IniOk || a != 1))))
            fault = "the file does not hold the write";
        else if (FilesIn(folder, "*.tmp") != 0 || FilesIn(TemporaryFolder(), kCopyPattern) != 0)
            fault = "files left beside it or in the temporary folder";
        EndCase(c.name, fault, folder, faults);
    }
    DeleteFileA(path.c_str());
    return faults;
}

// What goes wrong part-way through a rewrite in place.
enum class PartWay {
    TornWrite,        // the write to the file stops after its first piece
    TornNoPutBack,    // and so does every write that would put the old content back
    DiskFullReserved, // the disk has no room for the new content
};

PartWay gPartWay;
int gFileWrites = 0; // the writes that reached the settings file

// The settings file's writes go wrong as gPartWay says; the others pass.
BOOL WINAPI WritesPartWay(HANDLE file, LPCVOID data, DWORD size, LPDWORD put,
                          LPOVERLAPPED overlapped) {
    if (!IsRead(file)) return kSystemWin32Calls.WriteFile(file, data, size, put, overlapped);
    ++gFileWrites;
    // The first piece lands, all but its last byte; the next write fails.
    if (gPartWay != PartWay::DiskFullReserved && gFileWrites == 1 && size > 1)
        return kSystemWin32Calls.WriteFile(file, data, size - 1, put, overlapped);
    if (gPartWay != PartWay::DiskFullReserved &&
        (gFileWrites == 2 || gPartWay == PartWay::TornNoPutBack)) {
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    return kSystemWin32Calls.WriteFile(file, data, size, put, overlapped);
}

BOOL WINAPI NoRoom(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID info, DWORD size) {
    if (kind == FileAllocationInfo && gPartWay == PartWay::DiskFullReserved) {
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    return kSystemWin32Calls.SetFileInformationByHandle(file, kind, info, size);
}

// A rewrite in place that fails part-way leaves the file as it was, byte for
// byte, and nothing beside it; where the old content cannot be put back, its
// copy stays beside the file. A full disk is found before a byte changes.
int InPlacePartWay(const std::string &folder) {
    struct Case {
        const char *name;
        const char *old;
        bool whole; // WriteIniData, else WriteIniItemData
        Place place;
        PartWay partWay;
    };
    const char *const longer = "[System Setup]\r\nA = 1\r\nC = a line longer than the new one\r\n";
    const char *const header = "[System Setup]\r\n";
    const Case cases[] = {
        {"torn write, item write, held open", longer, false, Place::HeldOpen, PartWay::TornWrite},
        {"torn write, whole-file write, held open", longer, true, Place::HeldOpen,
         PartWay::TornWrite},
        {"torn write, item write, no temporary", longer, false, Place::NoTemporary,
         PartWay::TornWrite},
        {"torn write, whole-file write, no temporary", longer, true, Place::NoTemporary,
         PartWay::TornWrite},
        {"torn write not put back, item write, held open", longer, false, Place::HeldOpen,
         PartWay::TornNoPutBack},
        {"torn write not put back, whole-file write, held open", longer, true, Place::HeldOpen,
         PartWay::TornNoPutBack},
        {"full disk, item write, held open", longer, false, Place::HeldOpen,
         PartWay::DiskFullReserved},
        {"full disk, whole-file write, held open", header, true, Place::HeldOpen,
         PartWay::DiskFullReserved},
        {"full disk, whole-file write, no temporary", header, true, Place::NoTemporary,
         PartWay::DiskFullReserved},
    };
    const std::string path = folder + "\\settings.ini";
    const std::int32_t two = 2;
    const IniItem item{"B", const_cast<std::int32_t *>(&two), IniInt};
    int faults = 0;
    for (const Case &c : cases) {
        DeleteFileA(path.c_str());
        Put(path, c.old);
        HANDLE held = HoldOpen(path);
        GetFileInformationByHandle(held, &gRead);
        if (c.place != Place::HeldOpen) CloseHandle(held);
        gPartWay = c.partWay;
        gFileWrites = 0;
        gWin32 = kSystemWin32Calls;
        gWin32.WriteFile = WritesPartWay;
        gWin32.SetFileInformationByHandle = NoRoom;
        if (c.place == Place::NoTemporary) gWin32.CreateFileA = RefusingTemporaries;
        const IniResult result = c.whole ? WriteItems(path.c_str(), &item, 1)
                                         : WriteItem(path.c_str(), "B", &two, IniInt);
        gWin32 = kSystemWin32Calls;
        if (c.place == Place::HeldOpen) CloseHandle(held);
        const bool kept = c.partWay == PartWay::TornNoPutBack;
        std::string fault;
        if (result != IniWriteFailed)
            fault = "result " + std::to_string(result);
        else if (gFileWrites == 0 && c.partWay != PartWay::DiskFullReserved)
            fault = "the write never reached the file";
        else if (c.partWay == PartWay::DiskFullReserved && gFileWrites != 0)
            fault = "the file was written before the disk was found full";
        else if (!kept && FileBytes(path) != c.old)
            fault = "the file is not as it was";
        else if (FilesIn(folder, ".settings.ini.*.tmp") != (kept ? 1u : 0u) ||
                 FilesIn(folder) != (kept ? 2u : 1u) ||
                 FilesIn(TemporaryFolder(), kCopyPattern) != 0)
            fault = kept ? "no copy of the old content beside the file" : "files left beside it";
        else if (!CopiesHold(folder, c.old))
            fault = "the copy beside the file does not hold the old content";
        EndCase(c.name, fault, folder, faults);
    }
    DeleteFileA(path.c_str());
    return faults;
}

int gNewFileWrites = 0;

// Every write but the echo's fails, as on a full disk.
BOOL WINAPI DiskFull(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED) {
    ++gNewFileWrites;
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
}

// A text of 2^22 lines of 1,024 bytes and the header: 16 bytes past 4 GiB,
// which a 32-bit count wraps to 16. Its first block (a line with a long value
// first, then lines of long keys) goes to a file that cannot take it: the
// write fails, the file keeps its old content, and the heap stays whole (the
// first block's echo lines go through a run sized by the text's size). The
// echo's 4 million lines are dropped as after a failed echo write, so that
// the check takes seconds: it ends the echo for the rest of the process.
int TextPastFourGib(const std::string &folder) {
    const std::string path = folder + "\\settings.ini";
    const std::string old = "[System Setup]\r\nA = 1\r\n";
    DeleteFileA(path.c_str());
    Put(path, old);
    const std::string key(1019, 'k');
    const std::string value(1018, 'v');
    std::vector<IniItem> items(std::size_t{1} << 22,
                               IniItem{key.c_str(), const_cast<char *>(""), IniString});
    items[0] = {"K", const_cast<char *>(value.c_str()), IniString};
    gEchoFailed.store(true);
    gNewFileWrites = 0;
    gWin32 = kSystemWin32Calls;
    gWin32.WriteFile = DiskFull;
    const IniResult result =
        WriteItems(path.c_str(), items.data(), static_cast<std::int32_t>(items.size()));
    gWin32 = kSystemWin32Calls;
    std::string fault;
    if (_heapchk() != _HEAPOK)
        fault = "the heap is damaged";
    else if (result != IniWriteFailed)
        fault = "result " + std::to_string(result);
    else if (gNewFileWrites == 0)
        fault = "the write never reached a file";
    else if (FileBytes(path) != old || FilesIn(folder) != 1)
        fault = "the file is not as it was, alone";
    int faults = 0;
    EndCase("a text past 4 GiB", fault, folder, faults);
    DeleteFileA(path.c_str());
    return faults;
}

} // namespace

int main() {
    // Copies of these writes lie apart from those of other tests.
    const test::OwnTemporaryFolder temporary;
    const test::ScratchFolder scratch;
    const std::string &folder = scratch.Path();
    const std::string old = "[System Setup]\r\nA = 1\r\n";
    const Write writes[] = {
        {"item write", old, false, Place::Replaced},
        {"item write of a missing file", std::nullopt, false, Place::Replaced},
        {"whole-file write", old, true, Place::Replaced},
        {"whole-file write of a missing file", std::nullopt, true, Place::Replaced},
        {"item write in place", old, false, Place::NoTemporary},
        {"whole-file write in place", old, true, Place::NoTemporary},
        {"item write in place of a file held open", old, false, Place::HeldOpen},
        {"whole-file write in place of a file held open", old, true, Place::HeldOpen},
    };
    // The writes echo their values; keep them off the test log.
    std::freopen("NUL", "w", stdout);
    int faults = 0;
    std::set<std::string> failedCalls;
    for (const Write &write : writes)
        faults += Sweep(write, folder, failedCalls);
    faults += LockHeld(folder);
    faults += EndlessReplacement(folder);
    faults += ForeignAtCommit(folder);
    faults += InPlacePartWay(folder);
    faults += TextPastFourGib(folder);
    std::string calls;
    for (const std::string &call : failedCalls)
        calls += " " + call;
        // Every call of the table is reached.
#define TESSAMERE_NAME(call) #call,
    const std::set<std::string> table = {TESSAMERE_WIN32_CALLS(TESSAMERE_NAME)};
#undef TESSAMERE_NAME
    std::string missed;
    for (const std::string &call : table)
        if (!failedCalls.count(call)) missed += " " + call;
    const bool allReached =
        failedCalls == table && table.size() == sizeof(Win32Calls) / sizeof(void (*)());
    std::fprintf(stderr, "calls made to fail (%zu of %zu):%s\n%s%s%d faults\n", failedCalls.size(),
                 table.size(), calls.c_str(), missed.empty() ? "" : "never reached:",
                 missed.empty() ? "" : (missed + "\n").c_str(), faults);
    return faults == 0 && allReached ? 0 : 1;
}
