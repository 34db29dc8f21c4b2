/*
 * Makes the system calls and plain loops that the library is timed against, with little work in
 * between. Most functions read into one shared static block, so no two of them may run at the same
 * time. The guarded readers open through OpenForReading, which turns away what is not a regular
 * file, and shield the echo from SIGPIPE with a PipeGuard or a flagged write. The replacing
 * functions write a new file beside the old one and rename it only once its content is written and
 * flushed; RewriteFloor feeds ReplaceFloor with the file's own bytes.
 */
#include "floors.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <pthread.h>
#include <string>
#include <strings.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace bench {

namespace {

// Static, so that no floor pays for an allocation. PlainLines keeps its lines here between calls,
// so nothing else may read into it meanwhile.
char gBlock[kFloorBlock];

// Makes one system call and does not repeat a short write, so an echo costs a single write. It
// goes past stdio: text still buffered in stdout comes out later.
void WriteOut(std::string_view text) {
    if (write(STDOUT_FILENO, text.data(), text.size()) < 0) return;
}

// The SIGPIPE mask that a library writing to the host's standard output holds
// for the length of a call; SIGXFSZ too when `fileSize`.
class PipeGuard {
public:
    explicit PipeGuard(bool on, bool fileSize = false) : on_(on) {
        if (!on_) return;
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        if (fileSize) sigaddset(&pipe, SIGXFSZ);
        pthread_sigmask(SIG_BLOCK, &pipe, &old_);
    }
    ~PipeGuard() {
        // Puts back the whole former mask instead of unblocking SIGPIPE, so that a signal the
        // caller had already blocked stays blocked.
        if (on_) pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }

private:
    bool on_;
    sigset_t old_;
};

int OpenForReading(const char *path, bool guarded) {
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO; the fstat below
    // then turns it away.
    int fd = open(path, O_RDONLY | O_CLOEXEC | (guarded ? O_NONBLOCK : 0));
    struct stat info;
    if (fd >= 0 && guarded && (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
        close(fd);
        return -1;
    }
    return fd;
}

// Cuts spaces only, not tabs, and copies nothing: the view points into the caller's bytes. A range
// of spaces gives an empty view.
std::string_view Trimmed(const char *from, const char *to) {
    while (from < to && *from == ' ')
        ++from;
    while (to > from && to[-1] == ' ')
        --to;
    return {from, static_cast<std::size_t>(to - from)};
}

// The lines of a file in blocks of kFloorBlock, each found with memchr; a line
// that crosses blocks is moved to the block's start before the next read.
struct PlainLines {
    int fd;
    std::size_t have = 0; // valid bytes in gBlock
    std::size_t at = 0;   // next line's start
    bool whole = false;   // the file lay in one read, which stays in gBlock
    bool ended = false;
    // Not reset by Rewind, so that only the very first read can set whole; a short read on a later
    // pass is just the file's tail.
    int reads = 0;

    // start and end point into gBlock and hold until the following call, which may move the bytes.
    // Returns false at the end of the file, and again on further calls until Rewind.
    bool Next(const char *&start, const char *&end) {
        while (true) {
            const char *from = gBlock + at;
            const char *feed = static_cast<const char *>(std::memchr(from, '\n', have - at));
            if (feed) {
                start = from;
                // The test against from keeps an empty line from looking at the byte before its
                // start.
                end = feed > from && feed[-1] == '\r' ? feed - 1 : feed;
                at = static_cast<std::size_t>(feed + 1 - gBlock);
                return true;
            }
            if (ended) {
                // Bytes after the last line feed form a line of their own; a file that ends in a
                // line feed leaves at equal to have.
                if (at == have) return false;
                start = from;
                end = gBlock + have;
                at = have;
                return true;
            }
            // With 65,536 bytes held and the next line starting at 65,500, the 36 bytes left move
            // to the front and the read may add 65,500. A line must be shorter than the block,
            // since a full block leaves no room to read.
            std::memmove(gBlock, from, have - at);
            have -= at;
            at = 0;
            ssize_t got = read(fd, gBlock + have, sizeof gBlock - have);
            if (got <= 0) {
                ended = true;
                continue;
            }
            have += static_cast<std::size_t>(got);
            // A first read that comes up short holds the whole file.
            if (reads++ == 0 && have < sizeof gBlock) whole = ended = true;
        }
    }

    void Rewind() {
        at = 0;
        // Nothing moves after a single read, so the file still starts at gBlock[0] and can be
        // searched again without a system call; ended stays set.
        if (whole) return;
        lseek(fd, 0, SEEK_SET);
        have = 0;
        ended = false;
    }
};

} // namespace

long ScanFloor(const char *path, bool guarded) {
    int fd = OpenForReading(path, guarded);
    if (fd < 0) return -1;
    long lines = 0;
    for (ssize_t got; (got = read(fd, gBlock, sizeof gBlock)) > 0;) {
        const char *at = gBlock;
        const char *end = gBlock + got;
        // A feed in the last byte leaves at equal to end, and memchr over zero bytes ends the
        // loop. A last line without a feed is not counted.
        while (const void *feed = std::memchr(at, '\n', static_cast<std::size_t>(end - at))) {
            ++lines;
            at = static_cast<const char *>(feed) + 1;
        }
    }
    close(fd);
    Keep(lines);
    return lines;
}

long ReadAloneFloor(const char *path, std::size_t block) {
    // A buffer of its own because block may be larger than gBlock.
    static char blocks[kReadAloneBlock];
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    long bytes = 0;
    for (ssize_t got; (got = read(fd, blocks, block)) > 0;)
        bytes += got;
    close(fd);
    Keep(bytes);
    return bytes;
}

void ReadOnceFloor(const char *path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    if (read(fd, gBlock, sizeof gBlock) < 0) gBlock[0] = 0;
    close(fd);
    Keep(gBlock[0]);
}

void TypicalCallFloor(const char *path, std::string_view echo) {
    ReadOnceFloor(path);
    WriteOut(echo);
}

void GuardedTypicalCallFloor(const char *path, std::string_view echo) {
    // Declared first so that it is destroyed last: the write to the descriptor happens in fflush,
    // which must still lie under the mask.
    PipeGuard guard(true);
    int fd = OpenForReading(path, true);
    if (fd < 0) return;
    if (read(fd, gBlock, sizeof gBlock) < 0) gBlock[0] = 0;
    close(fd);
    Keep(gBlock[0]);
    std::fwrite(echo.data(), 1, echo.size(), stdout);
    std::fflush(stdout);
}

void LeastGuardedTypicalCallFloor(const char *path, std::string_view echo) {
    // pwritev2's RWF_NOSIGNAL (Linux 6.18 on), which older headers lack.
    constexpr int kNoSignal = 0x00000100;
    // Remembered for the life of the process, so that a kernel without the flag costs one failed
    // attempt and not one per call.
    static bool refused = false;
    int fd = OpenForReading(path, true);
    if (fd < 0) return;
    if (read(fd, gBlock, sizeof gBlock) < 0) gBlock[0] = 0;
    close(fd);
    Keep(gBlock[0]);
    if (echo.empty()) return;
    rlimit limit;
    // A limit that cannot be read counts as set, which leads to the masked write.
    bool limited = getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur != RLIM_INFINITY;
    if (!limited && !refused) {
        iovec piece = {const_cast<char *>(echo.data()), echo.size()};
        ssize_t put = pwritev2(STDOUT_FILENO, &piece, 1, -1, kNoSignal);
        Keep(put);
        // These three errors are taken to mean that the flag or the call is unknown. Others, such
        // as EPIPE from a closed pipe, would meet a plain write too, so there is no second
        // attempt.
        if (put >= 0 || (errno != EOPNOTSUPP && errno != EINVAL && errno != ENOSYS)) return;
        refused = true;
    }
    PipeGuard guard(true, limited);
    WriteOut(echo);
}

void ScanEchoFloor(const char *path, std::string_view echo, bool guarded) {
    PipeGuard guard(guarded);
    ScanFloor(path, guarded);
    if (!guarded) return WriteOut(echo);
    std::fwrite(echo.data(), 1, echo.size(), stdout);
    std::fflush(stdout);
}

void BatchReadFloor(const char *path, const std::vector<std::string> &echoes) {
    ScanFloor(path);
    for (const std::string &echo : echoes)
        WriteOut(echo);
}

// One PlainLines cursor serves all records and goes on after a match. A record missed twice leaves
// the next one starting at the top with that single pass. Keys in file order therefore cost one
// pass in all, while a key behind the last match costs a rewind.
long PlainBatchFloor(const char *path, const IniItem *items, int count, bool guarded) {
    PipeGuard guard(guarded);
    int fd = OpenForReading(path, guarded);
    if (fd < 0) return -1;
    PlainLines lines{fd};
    long found = 0;
    bool rewindPending = false, rewound = false;
    for (int index = 0; index < count;) {
        const IniItem &item = items[index];
        if (rewindPending) {
            lines.Rewind();
            rewound = true;
            rewindPending = false;
        }
        // Printed before the search, so a record tried twice prints its key twice.
        std::printf("%d: %s = ", index, item.key);
        std::string_view key = Trimmed(item.key, item.key + std::strlen(item.key));
        const char *start, *end;
        bool match = false;
        while (!match && lines.Next(start, end)) {
            if (start == end) continue;
            // A line without an equals sign counts as a key as a whole; once matched, it is its
            // own value too.
            const char *equals = static_cast<const char *>(std::memchr(start, '=', end - start));
            std::string_view part = Trimmed(start, equals ? equals : end);
            match =
                part.size() == key.size() && strncasecmp(part.data(), key.data(), key.size()) == 0;
        }
        if (match) {
            const char *equals = static_cast<const char *>(std::memchr(start, '=', end - start));
            std::string_view value = Trimmed(equals ? equals + 1 : start, end);
            if (item.type == IniInt) {
                // Unsigned, so that too many digits wrap around instead of overflowing a signed
                // number. "-12x" sets minus, reads 12, stops at the x and stores 0u - 12 as -12; a
                // value without digits gives 0.
                std::uint32_t number = 0;
                std::size_t i = 0;
                bool minus = i < value.size() && value[i] == '-';
                if (minus || (i < value.size() && value[i] == '+')) ++i;
                for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
                    number = number * 10 + static_cast<std::uint32_t>(value[i] - '0');
                auto stored = static_cast<std::int32_t>(minus ? 0u - number : number);
                std::memcpy(item.value, &stored, sizeof stored);
                std::printf("%d\n", stored);
            } else {
                char *text = static_cast<char *>(item.value);
                std::memcpy(text, value.data(), value.size());
                text[value.size()] = 0;
                std::fwrite(text, 1, value.size(), stdout);
                std::fputc('\n', stdout);
            }
            std::fflush(stdout);
            ++found;
            rewound = false;
            ++index;
        } else {
            // On a first miss index stays, so the loop comes back to the same record with the
            // cursor at the top; rewound tells the second miss from the first.
            rewindPending = true;
            if (rewound) ++index;
            std::fputs("Can't find this keyline\n", stdout);
            std::fflush(stdout);
        }
    }
    close(fd);
    Keep(found);
    return found;
}

void ReplaceFloor(const char *path, std::string_view content,
                  const std::vector<std::string> &echoes, bool guarded) {
    PipeGuard guard(guarded);
    int locked = -1;
    if (guarded) {
        struct stat info;
        locked = open(path, O_RDONLY | O_CLOEXEC);
        if (locked >= 0 && (flock(locked, LOCK_EX) != 0 || fstat(locked, &info) != 0)) return;
    }
    // Beside the target, because rename cannot cross file systems.
    std::string temporary = std::string(path) + ".floor";
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    bool ok = write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    // The call stands before ok so that fsync and close are made even after a failed write; the
    // rename needs all three to have worked.
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    if (ok) ok = rename(temporary.c_str(), path) == 0;
    if (ok && guarded) {
        std::string folder(path);
        std::size_t slash = folder.rfind('/');
        // The slash is kept for files in the root: "/a.ini" gives "/", "conf/a.ini" gives "conf/",
        // and "a.ini" gives ".".
        folder = slash == std::string::npos ? "." : folder.substr(0, slash + 1);
        int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            // The rename is a change to the folder, so it surely outlasts a power cut only when
            // the folder is flushed too.
            fsync(dir);
            close(dir);
        }
    }
    if (locked >= 0) close(locked);
    for (const std::string &echo : echoes)
        WriteOut(echo);
}

void LeastGuardedReplaceFloor(const char *path, std::string_view content,
                              const std::vector<std::string> &echoes) {
    constexpr int kNoSignal = 0x00000100; // pwritev2's RWF_NOSIGNAL
    constexpr std::size_t kFlaggedLines = 16;
    std::string folderPath(path);
    const std::size_t slash = folderPath.rfind('/');
    const std::string name = slash == std::string::npos ? folderPath : folderPath.substr(slash + 1);
    folderPath = slash == std::string::npos ? "." : folderPath.substr(0, slash + 1);
    const int folder = open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return;
    struct stat seen, info;
    // The name looked at before the open; a free descriptor looked for above 2.
    fstatat(folder, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW);
    close(open("/", O_PATH | O_CLOEXEC));
    const int file =
        openat(folder, name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (file < 0) {
        close(folder);
        return;
    }
    flock(file, LOCK_EX | LOCK_NB);
    fstat(file, &info);
    fstatat(folder, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW);
    // The folder listed for the leftovers of a writer that died.
    lseek(folder, 0, SEEK_SET);
    while (getdents64(folder, gBlock, 8192) > 0) {
    }
    sigset_t fileSize, old;
    sigemptyset(&fileSize);
    sigaddset(&fileSize, SIGXFSZ);
    // With the signal blocked, a write beyond the file-size limit fails with EFBIG instead of
    // ending the process.
    pthread_sigmask(SIG_BLOCK, &fileSize, &old);
    // An unnamed new file carrying the old one's owner, mode, attributes and flags.
    close(open("/", O_PATH | O_CLOEXEC));
    // The file has no name until linkat gives it one, so a process that dies before that leaves
    // nothing behind.
    const int fd = openat(folder, ".", O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
    char link[32];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    fstatat(AT_FDCWD, link, &seen, 0);
    // Their results do not matter here (a file system without the flags
    // answers ENOTTY), only their cost.
    int flags = 0;
    Keep(fchown(fd, info.st_uid, info.st_gid) + fchmod(fd, info.st_mode & 07777));
    Keep(flistxattr(file, nullptr, 0) + flistxattr(fd, nullptr, 0) + flistxattr(fd, nullptr, 0));
    Keep(ioctl(file, FS_IOC_GETFLAGS, &flags) + ioctl(fd, FS_IOC_GETFLAGS, &flags));
    Keep(fstat(fd, &seen));
    // The echo: the first lines each in one flagged write, the rest under the
    // SIGPIPE mask.
    rlimit limit;
    getrlimit(RLIMIT_FSIZE, &limit);
    for (std::size_t i = 0; i < echoes.size() && i < kFlaggedLines; ++i) {
        iovec piece = {const_cast<char *>(echoes[i].data()), echoes[i].size()};
        Keep(pwritev2(STDOUT_FILENO, &piece, 1, -1, kNoSignal));
    }
    if (echoes.size() > kFlaggedLines) {
        PipeGuard guard(true);
        for (std::size_t i = kFlaggedLines; i < echoes.size(); ++i)
            WriteOut(echoes[i]);
    }
    bool ok = fd >= 0 &&
              write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    // Named under a random name, flushed, the name looked at again, renamed.
    unsigned long bits[2];
    Keep(getrandom(bits, sizeof bits, 0));
    const std::string temporary = "." + name + ".floor.tmp";
    ok = ok && linkat(AT_FDCWD, link, folder, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0;
    // The content must be on disk before the rename, or a crash could leave the name on an
    // incomplete file.
    ok = ok && fsync(fd) == 0 && fstatat(folder, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) == 0;
    ok = ok && renameat(folder, temporary.c_str(), folder, name.c_str()) == 0;
    if (!ok) unlinkat(folder, temporary.c_str(), 0);
    flock(file, LOCK_UN);
    close(file);
    if (ok) fsync(folder);
    if (fd >= 0) close(fd);
    const timespec none = {0, 0};
    // Takes a SIGXFSZ that the write may have left pending, without waiting; otherwise restoring
    // the mask next would let it through.
    sigtimedwait(&fileSize, nullptr, &none);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    close(folder);
}

void RewriteFloor(const char *path, bool guarded) {
    std::string content;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    for (ssize_t got; (got = read(fd, gBlock, sizeof gBlock)) > 0;)
        content.append(gBlock, got);
    close(fd);
    ReplaceFloor(path, content, {}, guarded);
}

} // namespace bench
