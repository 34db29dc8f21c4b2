#include "file_handle_win32.h"
#include "file_lock_win32.h"
#include "file_replacement.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessamere {

namespace {

// The attributes a replacement carries over from the file it replaces.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// What the name a commit replaces holds at its last look.
enum class Look { Same, Other, Failed };

bool SameFile(const BY_HANDLE_FILE_INFORMATION &a, const BY_HANDLE_FILE_INFORMATION &b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

// Whether `name` still names the file `read` describes, or none where `read`
// is null, looked at without taking a share of the file: Other when it names
// another file or none. `flags` is FILE_FLAG_OPEN_REPARSE_POINT to look at a
// link put there itself, 0 to follow it.
Look LookAt(const std::string &name, const BY_HANDLE_FILE_INFORMATION *read, DWORD flags) {
    HANDLE entry = gWin32.CreateFileA(name.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                      OPEN_EXISTING, flags, nullptr);
    if (entry == INVALID_HANDLE_VALUE) {
        const DWORD why = GetLastError();
        if (why != ERROR_FILE_NOT_FOUND && why != ERROR_PATH_NOT_FOUND) return Look::Failed;
        return read ? Look::Other : Look::Same;
    }
    BY_HANDLE_FILE_INFORMATION now;
    const bool seen = gWin32.GetFileInformationByHandle(entry, &now);
    // Let go before the rename: a file that is open cannot be replaced.
    gWin32.CloseHandle(entry);
    if (!seen) return Look::Failed;
    return read && SameFile(now, *read) ? Look::Same : Look::Other;
}

// The file a rename must replace: the final target of the open file `file`,
// which `read` describes, when it is reached through a link, so that the link
// itself survives. Only a final path that names that very file is taken (Wine
// drops a trailing dot from it); `path` otherwise.
std::string ResolveTarget(HANDLE file, const BY_HANDLE_FILE_INFORMATION &read,
                          const std::string &path) {
    char final[MAX_PATH];
    DWORD length = gWin32.GetFinalPathNameByHandleA(file, final, MAX_PATH,
                                                    FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= MAX_PATH) return path;
    const std::string target(final, length);
    return LookAt(target, &read, FILE_FLAG_OPEN_REPARSE_POINT) == Look::Same ? target : path;
}

// Closes `handle` when open and marks it closed.
void Close(HANDLE &handle) {
    if (handle) gWin32.CloseHandle(handle);
    handle = nullptr;
}

// Makes the content of the open file `from` the whole content of the open
// file `to`, flushed, in blocks.
bool CopyWhole(HANDLE from, HANDLE to) {
    if (gWin32.SetFilePointer(from, 0, nullptr, FILE_BEGIN) != 0 ||
        gWin32.SetFilePointer(to, 0, nullptr, FILE_BEGIN) != 0)
        return false;
    char block[1 << 14];
    for (;;) {
        DWORD got = 0;
        if (!gWin32.ReadFile(from, block, sizeof block, &got, nullptr)) return false;
        if (got == 0) break;
        if (!WriteWhole(to, {block, got})) return false;
    }
    return gWin32.SetEndOfFile(to) && gWin32.FlushFileBuffers(to);
}

// A new file beside `target`, kept open from its creation to its rename: other
// openers may read it, but neither write, rename nor delete it, and its rename
// is written through to disk. It goes when its handle closes, however the
// process ends, until its mark is cleared: just before the rename, or for a
// `backup` of the old content once that is on disk, for the next writer to
// put back should this one die part-way.
HANDLE HeldTemporary(const std::string &target, DWORD attributes, bool backup = false) {
    std::string name;
    HANDLE file = CreateTemporary(target, FILE_SHARE_READ, attributes | FILE_FLAG_WRITE_THROUGH,
                                  name, backup);
    if (file && !MarkForDeletion(file, true)) {
        const DWORD why = GetLastError();
        Discard(file);
        SetLastError(why);
    }
    return file;
}

// Makes the bytes of the file at `backup` the content of the open file `file`
// again, flushed, and deletes the backup; false, the backup kept, when that
// fails. An empty backup is only deleted: it is one whose rewrite completed
// and that could not be deleted then.
bool PutBack(HANDLE file, const std::string &backup) {
    BY_HANDLE_FILE_INFORMATION info;
    HANDLE in = OpenRegularFile(backup.c_str(), GENERIC_READ | DELETE, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, info, FILE_SHARE_READ);
    if (!in) return false;
    const bool empty = info.nFileSizeHigh == 0 && info.nFileSizeLow == 0;
    const bool ok = empty || CopyWhole(in, file);
    if (ok)
        Discard(in);
    else
        Close(in);
    return ok;
}

// Clears, under the lock, what killed writers left beside the file at
// `target`: temporary files go; a backup of an in-place rewrite, which that
// writer may have left torn, is first put back into the open file `file`
// (only deleted where the file is missing, `file` null). False when a backup
// could not be put back.
bool RepairLeftovers(HANDLE file, const std::string &target) {
    const std::size_t cut = target.rfind('\\');
    if (cut == std::string::npos) return true;
    bool ok = true;
    EachLeftover(target.substr(0, cut + 1), target.substr(cut + 1),
                 [&](const std::string &leftover, Leftover kind, unsigned long) {
                     if (kind == Leftover::Backup && file)
                         ok = PutBack(file, leftover) && ok;
                     else
                         gWin32.DeleteFileA(leftover.c_str());
                 });
    return ok;
}

// Gives the held file `file` the absolute name `target`, replacing a file of
// that name when `replace` is set; without it a name taken fails with
// ERROR_ALREADY_EXISTS. The name is converted as the file calls convert it.
bool RenameHeld(HANDLE file, const std::string &target, bool replace) {
    const UINT codePage = gWin32.AreFileApisANSI() ? CP_ACP : CP_OEMCP;
    const int size = static_cast<int>(target.size());
    const int length = gWin32.MultiByteToWideChar(codePage, 0, target.data(), size, nullptr, 0);
    if (length <= 0) return false;
    const std::size_t bytes = offsetof(FILE_RENAME_INFO, FileName) + (length + 1) * sizeof(WCHAR);
    std::vector<std::uint64_t> storage((bytes + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t));
    auto *rename = reinterpret_cast<FILE_RENAME_INFO *>(storage.data());
    rename->ReplaceIfExists = replace;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(length * sizeof(WCHAR));
    if (gWin32.MultiByteToWideChar(codePage, 0, target.data(), size, rename->FileName, length) !=
        length)
        return false;
    rename->FileName[length] = L'\0';
    return gWin32.SetFileInformationByHandle(file, FileRenameInfo, rename,
                                             static_cast<DWORD>(bytes));
}

// Writes all the bytes `content` makes to `file`.
bool WriteMade(HANDLE file, ContentMaker &content) {
    return MakeInto(content, [file](std::string_view bytes) { return WriteWhole(file, bytes); });
}

// Makes the bytes of `content` the whole content of the open file `file`,
// flushed to disk. Written first and cut after, so a failure loses no more
// than needed.
bool Overwrite(HANDLE file, ContentMaker &content) {
    return gWin32.SetFilePointer(file, 0, nullptr, FILE_BEGIN) == 0 && WriteMade(file, content) &&
           gWin32.SetEndOfFile(file) && gWin32.FlushFileBuffers(file);
}

// Asks for room for `size` bytes in `file` without changing its size: false
// only when the disk lacks it. Where the system cannot reserve (Wine), the
// write goes on and tells itself.
bool Reserve(HANDLE file, std::uint64_t size) {
    FILE_ALLOCATION_INFO allocation{};
    allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
    if (gWin32.SetFileInformationByHandle(file, FileAllocationInfo, &allocation, sizeof allocation))
        return true;
    const DWORD why = GetLastError();
    return why != ERROR_DISK_FULL && why != ERROR_HANDLE_DISK_FULL;
}

} // namespace

FileReplacement::~FileReplacement() {
    Abandon();
    ReleaseWriterLock(place_.lock);
}

void FileReplacement::Abandon() {
    // The new file of a missing one goes by its handle, never by a name that
    // another program's file may hold by now.
    if (created_)
        Discard(handle_);
    else
        Close(handle_);
    created_ = false;
    place_.named = false;
}

FileReplacement::Opened FileReplacement::Open(const char *path, const LockDeadline &deadline) {
    Abandon();
    // The lock is of the file there now, taken afresh at each open.
    ReleaseWriterLock(place_.lock);
    // One absolute path for the lock, the open and the commit alike, and one
    // wait for every open of the call.
    if (place_.path.empty()) {
        if (!FullPath(path, place_.path)) {
            place_.path.clear();
            return Opened::Refused;
        }
    }
    // An existing file's lock is that of the file, whatever path reaches it;
    // a missing one's is that of its path. Once it is had, the path must still
    // name what was locked: another writer may have replaced, removed or
    // created the file meanwhile, and the open starts over, within the same
    // wait, so that a program that keeps replacing the file cannot hold it.
    const DWORD start = deadline.start;
    const DWORD bound = kLockWaitSeconds * 1000;
    BY_HANDLE_FILE_INFORMATION info;
    for (;;) {
        handle_ = OpenRegularFile(place_.path.c_str(), GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, info);
        if (!handle_ && GetLastError() != ERROR_FILE_NOT_FOUND) return Opened::Refused;
        const DWORD spent = gWin32.GetTickCount() - start;
        const DWORD wait = spent < bound ? bound - spent : 0;
        place_.lock = handle_ ? TakeFileLock(info, wait) : TakePathLock(place_.path, wait);
        if (!place_.lock) {
            Close(handle_);
            return Opened::Busy;
        }
        const Look look = LookAt(place_.path, handle_ ? &info : nullptr, 0);
        if (look == Look::Same) break;
        Close(handle_);
        ReleaseWriterLock(place_.lock);
        if (look == Look::Failed) return Opened::Refused;
        if (gWin32.GetTickCount() - start >= bound) return Opened::Busy;
    }
    if (handle_) {
        // What is there now that the lock is had, repaired, is all that the
        // write reads.
        if (!RepairLeftovers(handle_, ResolveTarget(handle_, info, place_.path)) ||
            !gWin32.GetFileInformationByHandle(handle_, &info))
            return Opened::Refused;
        place_.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        return Opened::Yes;
    }
    // A missing file is proved creatable by its new file itself, which takes
    // the name at the commit; where no temporary name fits MAX_PATH, the new
    // file takes the name now, held as a temporary one is.
    RepairLeftovers(nullptr, place_.path);
    handle_ = HeldTemporary(place_.path, FILE_ATTRIBUTE_NORMAL);
    if (!handle_ && GetLastError() == ERROR_FILENAME_EXCED_RANGE) {
        handle_ =
            OpenRegularFile(place_.path.c_str(), GENERIC_WRITE | DELETE, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, info, FILE_SHARE_READ);
        // Gone when its handle closes until the commit, as a temporary file is.
        if (handle_ && !MarkForDeletion(handle_, true)) Discard(handle_);
        place_.named = handle_ != nullptr;
    }
    created_ = handle_ != nullptr;
    return created_ ? Opened::Yes : Opened::Refused;
}

FileReplacement::Committed FileReplacement::CommitNew(ContentMaker &content) {
    // A missing file appears complete or not at all, and never over one
    // that another program stored meanwhile.
    bool ok = WriteMade(handle_, content) && gWin32.FlushFileBuffers(handle_) &&
              MarkForDeletion(handle_, false) &&
              (place_.named || RenameHeld(handle_, place_.path, false));
    const DWORD why = GetLastError();
    if (!ok) {
        Abandon();
        return why == ERROR_ALREADY_EXISTS || why == ERROR_FILE_EXISTS ? Committed::Superseded
                                                                       : Committed::Failed;
    }
    // Flushed already; a close that fails now loses nothing.
    created_ = false;
    Abandon();
    return Committed::Yes;
}

// The change is the whole content here: a change of part of it is made whole
// in memory first.
FileReplacement::Step FileReplacement::CommitByRename(const Splice &, ContentMaker &content) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!gWin32.GetFileInformationByHandle(handle_, &info)) return Step::Failed;
    const std::string &target = place_.target = ResolveTarget(handle_, info, place_.path);
    const DWORD attributes = info.dwFileAttributes & kKeptAttributes;
    // The in-place rewrite, only while the name still holds the file read.
    auto inPlace = [&] {
        const Look look = LookAt(target, &info, FILE_FLAG_OPEN_REPARSE_POINT);
        return look == Look::Same    ? Step::Unsuitable
               : look == Look::Other ? Step::Superseded
                                     : Step::Failed;
    };
    // A rename would split a file with other links from them.
    if (info.nNumberOfLinks != 1) return inPlace();
    HANDLE out = HeldTemporary(target, attributes ? attributes : FILE_ATTRIBUTE_NORMAL);
    if (!out) {
        // No temporary file can be made beside it: rewritten in place.
        const DWORD why = GetLastError();
        if (why == ERROR_ACCESS_DENIED || why == ERROR_FILENAME_EXCED_RANGE) return inPlace();
        return Step::Failed;
    }
    const bool ok = WriteMade(out, content) && gWin32.FlushFileBuffers(out);
    // The target is let go first: a file that is open cannot be replaced.
    Close(handle_);
    // The last look before the rename, under the lock: the name still holds
    // the file read. The file written is the file renamed, whatever another
    // program did to the temporary name meanwhile.
    const Look look = ok ? LookAt(target, &info, FILE_FLAG_OPEN_REPARSE_POINT) : Look::Failed;
    if (look == Look::Same && MarkForDeletion(out, false) && RenameHeld(out, target, true)) {
        Close(out);
        return Step::Done;
    }
    const DWORD why = GetLastError();
    Discard(out);
    if (look == Look::Other) return Step::Superseded;
    // Another opener holds the file, so it can only be rewritten in place.
    if (look == Look::Same && (why == ERROR_ACCESS_DENIED || why == ERROR_SHARING_VIOLATION)) {
        BY_HANDLE_FILE_INFORMATION reopened;
        handle_ = OpenRegularFile(target.c_str(), GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, reopened);
        if (handle_ && !SameFile(reopened, info)) return Step::Superseded;
        if (handle_) return inPlace();
    }
    return Step::Failed;
}

// The change is the whole content here, as for the rename.
FileReplacement::Committed FileReplacement::CommitInPlace(const Splice &, ContentMaker &content) {
    const std::string &target = place_.target;
    // Room first, so that a full disk fails before a byte changes; only for a
    // file that grows, as a smaller allocation would cut it.
    const std::uint64_t size = MadeSize(content);
    if (size > place_.size && !Reserve(handle_, size)) {
        Abandon();
        return Committed::Failed;
    }
    // The old content stays beside the file until the new one is on disk,
    // where the folder allows a file; only without one is it held here.
    HANDLE copy = HeldTemporary(target, FILE_ATTRIBUTE_NORMAL, true);
    if (copy && !(CopyTo(copy) && gWin32.FlushFileBuffers(copy) && MarkForDeletion(copy, false)))
        Discard(copy);
    std::string old;
    if (!copy && !ReadContent(old)) {
        Abandon();
        return Committed::Failed;
    }
    const bool whole = Overwrite(handle_, content);
    // Put back what a failure part-way tore; the copy stays where that fails.
    // A copy that cannot be deleted after a success is emptied, so that the
    // next writer does not put it back.
    HeldContent oldContent(old);
    const bool intact = whole || (copy ? CopyWhole(copy, handle_) : Overwrite(handle_, oldContent));
    if (intact && copy && !MarkForDeletion(copy, true)) {
        HeldContent none({});
        Overwrite(copy, none);
    }
    Close(copy);
    // Flushed already; a close that fails now loses nothing.
    Abandon();
    return whole ? Committed::Yes : Committed::Failed;
}

} // namespace tessamere
