// The writers through the loaded library against what another user, another
// process or the host's own threads can do meanwhile: owners, ACLs, extended
// attributes and links kept; a lock held forever;
// fork, cancel, a file-size limit, a closed fd 1, kill -9.
#include "../support/child_process.h"
#include "../support/host_library.h"
#include "../support/inode_flags.h"
#include "../support/scratch.h"
#include "../support/writer_rows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <pthread.h>
#include <pwd.h>
#include <random>
#include <set>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tessamere::test {
namespace {

IniResult WriteWhole(const std::string &path, std::int32_t value) {
    IniItem item{"Speed", &value, IniInt};
    IniResult result = -1;
    CaptureStdout([&] { result = Library().WriteIniData(path.c_str(), &item, 1); });
    return result;
}

IniResult WriteOne(const std::string &path, std::int32_t value) {
    return Library().WriteIniItemData(path.c_str(), "Speed", &value, IniInt);
}

struct Writer : WriterRow {
    IniResult (*call)(const std::string &path, std::int32_t value);
};

const Writer kWriters[] = {{kWholeFileWriter, WriteWhole}, {kItemWriter, WriteOne}};

std::size_t EntryCount(const std::string &dir) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir),
                                                  std::filesystem::directory_iterator()));
}

std::string Attribute(const std::string &path, const char *name) {
    char value[256];
    ssize_t size = getxattr(path.c_str(), name, value, sizeof value);
    return size < 0 ? "<none>" : std::string(value, static_cast<std::size_t>(size));
}

// An access ACL in the kernel's form: owner rw, the user nobody r, group r,
// mask r, others nothing.
std::string AccessAcl() {
    struct Entry {
        std::uint16_t tag, perm;
        std::uint32_t id;
    };
    const std::uint32_t version = 2, none = 0xFFFFFFFF;
    const Entry entries[] = {
        {0x01, 6, none}, {0x02, 4, 65534}, {0x04, 4, none}, {0x10, 4, none}, {0x20, 0, none}};
    std::string bytes(reinterpret_cast<const char *>(&version), sizeof version);
    return bytes.append(reinterpret_cast<const char *>(entries), sizeof entries);
}

// A non-owner in the file's group writes: the file keeps its owner, group and
// mode (rewritten in place, as a rename would give it to the writer).
TEST(Ownership, AGroupMemberWritingKeepsOwnerGroupAndMode) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make another user's file";
    const passwd *nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    for (const Writer &writer : kWriters) {
        SCOPED_TRACE(writer.name);
        ScratchDir dir;
        ASSERT_EQ(chmod(dir.Path().c_str(), 01777), 0);
        const std::string path = dir.File("settings.ini");
        WriteBytes(path, kOld);
        ASSERT_EQ(chown(path.c_str(), 0, nobody->pw_gid), 0);
        ASSERT_EQ(chmod(path.c_str(), 0664), 0);
        struct stat before, after;
        ASSERT_EQ(stat(path.c_str(), &before), 0);
        ChildOutcome outcome = RunUnprivileged([&] { return writer.call(path, 42); });
        ASSERT_TRUE(outcome.exited);
        EXPECT_EQ(outcome.status, IniOk);
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, 0u);
        EXPECT_EQ(after.st_gid, nobody->pw_gid);
        EXPECT_EQ(after.st_mode & 07777, 0664u);
        EXPECT_EQ(ReadBytes(path), writer.fromOld);
        EXPECT_EQ(EntryCount(dir.Path()), 1u) << "a file left beside it";
    }
}

std::set<std::string> Entries(const std::string &dir) {
    std::set<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

// Written through a symlink to a file in another folder, each writer keeps
// the symlink a symlink, the file's permission bits, and nothing beside
// either.
TEST(Ownership, ModeAndSymlinkAreKept) {
    for (const Writer &writer : kWriters) {
        SCOPED_TRACE(writer.name);
        ScratchDir dir;
        const std::string real = dir.File("real");
        ASSERT_EQ(mkdir(real.c_str(), 0700), 0);
        const std::string target = real + "/settings.ini";
        const std::string link = dir.File("link.ini");
        WriteBytes(target, kOld);
        ASSERT_EQ(chmod(target.c_str(), 0640), 0);
        ASSERT_EQ(symlink("real/settings.ini", link.c_str()), 0);

        ASSERT_EQ(writer.call(link, 42), IniOk);

        struct stat info {};
        ASSERT_EQ(lstat(link.c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode));
        EXPECT_EQ(ReadBytes(target), writer.fromOld);
        ASSERT_EQ(stat(target.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0640u);
        EXPECT_EQ(Entries(dir.Path()), (std::set<std::string>{"link.ini", "real"}));
        EXPECT_EQ(Entries(real), std::set<std::string>{"settings.ini"});
    }
}

// What a file carries besides its bytes survives both writers.
TEST(Ownership, AclExtendedAttributesAndLinksAreKept) {
    struct Case {
        const char *name;
        void (*prepare)(const std::string &path);
        void (*check)(const std::string &path);
    };
    static const std::string acl = AccessAcl();
    const Case cases[] = {
        {"an access ACL",
         [](const std::string &path) {
             ASSERT_EQ(setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0),
                       0);
         },
         [](const std::string &path) {
             EXPECT_EQ(Attribute(path, "system.posix_acl_access"), acl);
             struct stat info;
             ASSERT_EQ(stat(path.c_str(), &info), 0);
             EXPECT_EQ(info.st_mode & 0777, 0640u);
         }},
        {"a user attribute",
         [](const std::string &path) {
             ASSERT_EQ(setxattr(path.c_str(), "user.origin", "kept", 4, 0), 0);
         },
         [](const std::string &path) { EXPECT_EQ(Attribute(path, "user.origin"), "kept"); }},
        {"a second hard link",
         [](const std::string &path) {
             ASSERT_EQ(link(path.c_str(), (path + ".link").c_str()), 0);
         },
         [](const std::string &path) {
             EXPECT_EQ(ReadBytes(path + ".link"), ReadBytes(path));
             struct stat info;
             ASSERT_EQ(stat(path.c_str(), &info), 0);
             EXPECT_EQ(info.st_nlink, 2u);
         }},
    };
    for (const Writer &writer : kWriters) {
        for (const Case &fixture : cases) {
            SCOPED_TRACE(std::string(writer.name) + ", " + fixture.name);
            ScratchDir dir;
            const std::string path = dir.File("settings.ini");
            WriteBytes(path, kOld);
            fixture.prepare(path);
            if (::testing::Test::HasFatalFailure()) return;
            const std::size_t entries = EntryCount(dir.Path());
            EXPECT_EQ(writer.call(path, 42), IniOk);
            EXPECT_EQ(ReadBytes(path), writer.fromOld);
            fixture.check(path);
            EXPECT_EQ(EntryCount(dir.Path()), entries) << "a file left beside it";
        }
    }
}

// The inode flags of chattr +A, +S and +d survive both writers, where the
// file system of the test folder has them.
TEST(Ownership, InodeFlagsAreKept) {
    for (const Writer &writer : kWriters) {
        SCOPED_TRACE(writer.name);
        ScratchDir dir;
        const std::string path = dir.File("settings.ini");
        WriteBytes(path, kOld);
        int flags = 0;
        if (!ReadInodeFlags(path, flags) ||
            !WriteInodeFlags(path, flags |= FS_NOATIME_FL | FS_SYNC_FL | FS_NODUMP_FL))
            GTEST_SKIP() << "no +A, +S and +d where " << dir.Path() << " is";
        EXPECT_EQ(writer.call(path, 42), IniOk);
        EXPECT_EQ(ReadBytes(path), writer.fromOld);
        int now = 0;
        ASSERT_TRUE(ReadInodeFlags(path, now));
        EXPECT_EQ(now, flags);
        EXPECT_EQ(EntryCount(dir.Path()), 1u) << "a file left beside it";
    }
}

// In a folder with a default ACL, a file is still replaced by a rename, so
// that readers never see it torn, and the new file has exactly the old one's
// ACL: none where it had none (the inherited one goes), else its own.
TEST(Ownership, AFolderDefaultAclKeepsTheRenameRoad) {
    static const std::string acl = AccessAcl();
    for (const Writer &writer : kWriters) {
        for (bool own : {false, true}) {
            SCOPED_TRACE(std::string(writer.name) + (own ? ", its own ACL" : ", no ACL"));
            ScratchDir dir;
            ASSERT_EQ(
                setxattr(dir.Path().c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0),
                0);
            const std::string path = dir.File("settings.ini");
            WriteBytes(path, kOld);
            ASSERT_NE(Attribute(path, "system.posix_acl_access"), "<none>") << "not inherited";
            ASSERT_EQ(removexattr(path.c_str(), "system.posix_acl_access"), 0);
            ASSERT_EQ(chmod(path.c_str(), 0604), 0);
            if (own) {
                ASSERT_EQ(
                    setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0),
                    0);
            }
            struct stat before, after;
            ASSERT_EQ(stat(path.c_str(), &before), 0);
            EXPECT_EQ(writer.call(path, 42), IniOk);
            EXPECT_EQ(ReadBytes(path), writer.fromOld);
            ASSERT_EQ(stat(path.c_str(), &after), 0);
            EXPECT_NE(after.st_ino, before.st_ino) << "rewritten in place, not renamed";
            EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
            EXPECT_EQ(Attribute(path, "system.posix_acl_access"), own ? acl : "<none>");
            EXPECT_EQ(EntryCount(dir.Path()), 1u) << "a file left beside it";
        }
    }
}

// A user who can only read the file holds a shared lock on it forever: both
// writers give up after the bounded wait with the file untouched, and a file
// beside it is written meanwhile.
TEST(Locks, AHeldLockGivesABoundedFailureAndStallsNoOtherFile) {
    ScratchDir dir;
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    const std::string path = dir.File("settings.ini");
    WriteBytes(path, kOld);
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    Library();
    std::fflush(nullptr);
    pid_t holder = fork();
    if (holder == 0) {
        const passwd *nobody = getpwnam("nobody");
        if (geteuid() == 0 && nobody) {
            if (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) _exit(1);
        }
        int fd = open(path.c_str(), O_RDONLY);
        if (fd < 0 || flock(fd, LOCK_SH) != 0) _exit(1);
        if (write(ready[1], "x", 1) != 1) _exit(1);
        pause();
        _exit(0);
    }
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    std::atomic<int> waiting{2};
    std::atomic<bool> otherDoneWhileWaiting{false};
    IniResult results[2] = {-1, -1};
    std::vector<std::thread> threads;
    for (int w = 0; w < 2; ++w)
        threads.emplace_back([&, w] {
            results[w] = kWriters[w].call(path, 42);
            --waiting;
        });
    threads.emplace_back([&] {
        EXPECT_EQ(WriteWhole(dir.File("other.ini"), 7), IniOk);
        EXPECT_EQ(WriteOne(dir.File("other.ini"), 8), IniOk);
        otherDoneWhileWaiting = waiting.load() == 2;
    });
    for (std::thread &thread : threads)
        thread.join();
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    EXPECT_EQ(results[0], IniWriteFailed);
    EXPECT_EQ(results[1], IniWriteFailed);
    EXPECT_TRUE(otherDoneWhileWaiting) << "a lock on one file stalled another";
    EXPECT_EQ(ReadBytes(path), kOld);
    EXPECT_EQ(EntryCount(dir.Path()), 2u);
}

// A fork while another thread is inside a write leaves a child that writes.
TEST(Fork, AChildForkedDuringWritesCanWrite) {
    ScratchDir dir;
    const std::string path = dir.File("settings.ini");
    const std::string other = dir.File("other.ini");
    Library(); // loaded before any fork, so no child waits on its loading
    std::atomic<bool> stop{false};
    CaptureStdout([&] {
        std::thread busy([&] {
            for (std::int32_t i = 0; !stop; ++i) {
                WriteOne(path, i);
                WriteWhole(path, i);
            }
        });
        for (int round = 0; round < 20; ++round) {
            ChildOutcome outcome = RunInChild(
                [&] { return WriteOne(path, 1) == IniOk && WriteWhole(other, 2) == IniOk ? 0 : 1; },
                15);
            EXPECT_TRUE(outcome.exited && outcome.status == 0)
                << "round " << round << ": " << (outcome.exited ? "status " : "signal ")
                << outcome.status;
        }
        stop = true;
        busy.join();
    });
}

// pthread_cancel of a thread inside any export neither aborts the process nor
// stops the call half-way: the file holds one whole content.
TEST(Cancel, AThreadCancelledInAnyExportEndsCleanly) {
    enum { kReadItem, kReadItems, kWriteItem, kWriteItems };
    for (int which : {kReadItem, kReadItems, kWriteItem, kWriteItems}) {
        SCOPED_TRACE("export " + std::to_string(which));
        ScratchDir dir;
        const std::string path = dir.File("settings.ini");
        WriteBytes(path, "[System Setup]\r\nSpeed = 1\r\n");
        ChildOutcome outcome = RunInChild([&] {
            int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 1);
            struct Loop {
                std::string path;
                int which;
            } loop{path, which};
            pthread_t thread;
            auto body = +[](void *argument) -> void * {
                const Loop &loop = *static_cast<Loop *>(argument);
                for (std::int32_t i = 0;; ++i) {
                    std::int32_t value = 0;
                    IniItem item{"Speed", &value, IniInt};
                    switch (loop.which) {
                    case kReadItem:
                        Library().ReadIniItemData(loop.path.c_str(), "Speed", &value, IniInt);
                        break;
                    case kReadItems:
                        Library().ReadIniData(loop.path.c_str(), &item, 1);
                        break;
                    case kWriteItem:
                        value = i % 2 ? 1 : 2;
                        Library().WriteIniItemData(loop.path.c_str(), "Speed", &value, IniInt);
                        break;
                    default:
                        value = i % 2 ? 1 : 2;
                        Library().WriteIniData(loop.path.c_str(), &item, 1);
                    }
                    // The one cancellation point outside the library.
                    pthread_testcancel();
                }
                return nullptr;
            };
            if (pthread_create(&thread, nullptr, body, &loop) != 0) return 2;
            usleep(30000);
            pthread_cancel(thread);
            void *result = nullptr;
            pthread_join(thread, &result);
            return result == PTHREAD_CANCELED ? 0 : 3;
        });
        ASSERT_TRUE(outcome.exited) << "killed by signal " << outcome.status;
        EXPECT_EQ(outcome.status, 0);
        const std::string bytes = ReadBytes(path);
        EXPECT_TRUE(bytes == "[System Setup]\r\nSpeed = 1\r\n" ||
                    bytes == "[System Setup]\r\nSpeed = 2\r\n" ||
                    bytes == "[System Setup]\r\nSpeed= 1\r\n" ||
                    bytes == "[System Setup]\r\nSpeed= 2\r\n")
            << bytes;
        EXPECT_EQ(EntryCount(dir.Path()), 1u);
    }
}

// A file-size limit with SIGXFSZ at its default (which ends a process) or
// ignored: both writers, replacing and in place, give IniWriteFailed, the host
// lives and the file keeps its old content, nothing left beside it.
TEST(FileSizeLimit, BothWritersFailAndTheHostLives) {
    struct Disposition {
        const char *name;
        void (*handler)(int);
    };
    const Disposition dispositions[] = {{"SIGXFSZ at its default", SIG_DFL},
                                        {"SIGXFSZ ignored", SIG_IGN}};
    for (const Disposition &disposition : dispositions)
        for (const Writer &writer : kWriters) {
            for (bool linked : {false, true}) {
                SCOPED_TRACE(std::string(disposition.name) + ", " + writer.name +
                             (linked ? ", in place" : ", replacing"));
                ScratchDir dir;
                const std::string path = dir.File("settings.ini");
                WriteBytes(path, kOld);
                if (linked) {
                    ASSERT_EQ(link(path.c_str(), dir.File("link.ini").c_str()), 0);
                }
                ChildOutcome outcome = RunInChild([&] {
                    std::signal(SIGXFSZ, disposition.handler);
                    rlimit limit{64, 64};
                    setrlimit(RLIMIT_FSIZE, &limit);
                    std::string big(500, 'v');
                    IniResult result = -1;
                    if (writer.call == WriteWhole) {
                        // The echo to /dev/null, which has no size to limit.
                        int devnull = open("/dev/null", O_WRONLY);
                        dup2(devnull, STDOUT_FILENO);
                        IniItem item{"Big", big.data(), IniString};
                        result = Library().WriteIniData(path.c_str(), &item, 1);
                    } else {
                        result =
                            Library().WriteIniItemData(path.c_str(), "Big", big.data(), IniString);
                    }
                    return result;
                });
                ASSERT_TRUE(outcome.exited) << "killed by signal " << outcome.status;
                EXPECT_EQ(outcome.status, IniWriteFailed);
                EXPECT_EQ(ReadBytes(path), kOld);
                EXPECT_EQ(EntryCount(dir.Path()), linked ? 2u : 1u);
            }
        }
}

// With fd 1 closed, a host thread writes to it all along: none of its text
// lands in a settings file or a temporary one.
TEST(StandardStreams, AHostWritingToAClosedFd1ReachesNoSettingsFile) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer reports the host's writes to fd 1 while the library "
                    "holds and lets go of a placeholder there, which is what this test does";
#endif
    ScratchDir dir;
    const std::string path = dir.File("settings.ini");
    ChildOutcome outcome = RunInChild([&] {
        close(STDOUT_FILENO);
        std::atomic<bool> stop{false};
        std::thread host([&] {
            while (!stop)
                if (write(STDOUT_FILENO, "HOST TEXT\n", 10) < 0) {
                }
        });
        int faults = 0;
        for (std::int32_t i = 0; i < 150; ++i) {
            IniItem item{"Speed", &i, IniInt};
            faults += Library().WriteIniData(path.c_str(), &item, 1) != IniOk;
            std::int32_t next = i + 1;
            faults += Library().WriteIniItemData(path.c_str(), "Next", &next, IniInt) != IniOk;
            const std::string want = "[System Setup]\r\nSpeed = " + std::to_string(i) +
                                     "\r\nNext= " + std::to_string(next) + "\r\n";
            faults += ReadBytes(path) != want;
        }
        stop = true;
        host.join();
        return faults;
    });
    ASSERT_TRUE(outcome.exited) << "killed by signal " << outcome.status;
    EXPECT_EQ(outcome.status, 0) << "writes failed or the file took the host's text";
    EXPECT_EQ(EntryCount(dir.Path()), 1u);
}

// A child that writes the file at `path` without end, the whole-file writer
// (the 2000 `items`) in odd rounds, the single-item writer ("Round") in even
// ones, its echo dropped; for the caller to kill.
pid_t StartEndlessWriter(const std::string &path, std::vector<IniItem> &items, int round) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        for (std::int32_t i = 0;; ++i) {
            if (round % 2)
                Library().WriteIniData(path.c_str(), items.data(), 2000);
            else
                Library().WriteIniItemData(path.c_str(), "Round", &i, IniInt);
        }
    }
    return pid;
}

// What those writers store over the file `whole`: it as it was, or with one
// "Round= n" line.
bool StoredByKilledWriters(const std::string &whole, const std::string &bytes) {
    if (bytes.compare(0, whole.size(), whole) != 0) return false;
    const std::string rest = bytes.substr(whole.size());
    return rest.empty() || (rest.rfind("Round= ", 0) == 0 && rest.size() <= 20 &&
                            rest.find("\r\n") == rest.size() - 2);
}

// Writers of a large file killed at random moments, 40 times: the file is
// always whole, also to the readers while the writers run. The new content is unnamed until the
// commit, so nothing is left beside it but, should the kill land in the instant between naming it
// and the rename, one whole copy of the new content.
TEST(KillNine, FortyKillsLeaveAWholeFileAndNoPartOfOne) {
    ScratchDir dir;
    const std::string path = dir.File("settings.ini");
    std::string value(1000, 'a');
    std::vector<IniItem> items(2000, IniItem{"Key", value.data(), IniString});
    CaptureStdout(
        [&] { ASSERT_EQ(Library().WriteIniData(path.c_str(), items.data(), 2000), IniOk); });
    const std::string whole = ReadBytes(path);
    auto stored = [&](const std::string &bytes) { return StoredByKilledWriters(whole, bytes); };
    std::mt19937 random(12345);
    std::set<std::string> leftovers;
    for (int round = 0; round < 40; ++round) {
        const pid_t pid = StartEndlessWriter(path, items, round);
        // Readers meanwhile see only whole files, until the kill.
        const auto kill_at =
            std::chrono::steady_clock::now() +
            std::chrono::microseconds(std::uniform_int_distribution<int>(2000, 60000)(random));
        do {
            EXPECT_TRUE(stored(ReadBytes(path))) << "round " << round << ": torn file read";
        } while (std::chrono::steady_clock::now() < kill_at);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        EXPECT_TRUE(stored(ReadBytes(path))) << "round " << round << ": torn file";
        // What a kill left stays for the next writer, which removes it: only
        // ever the whole new content under the writers' own hidden name. (How
        // many kills land between naming and renaming, where the named file
        // is flushed, depends on how busy the disk is.)
        for (const auto &entry : std::filesystem::directory_iterator(dir.Path())) {
            if (entry.path() == path) continue;
            const std::string name = entry.path().filename().string();
            leftovers.insert(name);
            EXPECT_TRUE(name.rfind(".settings.ini.", 0) == 0 && name.ends_with(".tmp"))
                << "round " << round << ": " << name;
            EXPECT_TRUE(stored(ReadBytes(entry.path()))) << "round " << round << ": part of a file";
        }
    }
    std::int32_t last = 99;
    EXPECT_EQ(Library().WriteIniItemData(path.c_str(), "Round", &last, IniInt), IniOk);
    EXPECT_EQ(EntryCount(dir.Path()), 1u) << "left beside the file after the next write";
    std::printf("%zu of 40 kills left a whole copy beside the file\n", leftovers.size());
}

// The same kills in place (the file has a second link): a kill may leave the
// file torn, but then with a whole copy of its old content beside it, which
// the next writer puts back before its own write. After one more write the
// file is whole, holds that write, and nothing is left beside it.
TEST(KillNine, FortyKillsInPlaceArePutRightByTheNextWrite) {
    ScratchDir dir;
    const std::string path = dir.File("settings.ini");
    const std::string link = dir.File("link.ini");
    std::string value(1000, 'a');
    std::vector<IniItem> items(2000, IniItem{"Key", value.data(), IniString});
    CaptureStdout(
        [&] { ASSERT_EQ(Library().WriteIniData(path.c_str(), items.data(), 2000), IniOk); });
    ASSERT_EQ(::link(path.c_str(), link.c_str()), 0);
    const std::string whole = ReadBytes(path);
    auto stored = [&](const std::string &bytes) { return StoredByKilledWriters(whole, bytes); };
    std::mt19937 random(54321);
    int torn = 0, copies = 0;
    for (int round = 0; round < 40; ++round) {
        const pid_t pid = StartEndlessWriter(path, items, round);
        usleep(static_cast<useconds_t>(std::uniform_int_distribution<int>(2000, 60000)(random)));
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        bool copy = false;
        for (const auto &entry : std::filesystem::directory_iterator(dir.Path()))
            copy = copy || (entry.path().extension() == ".old" && stored(ReadBytes(entry.path())));
        copies += copy;
        if (stored(ReadBytes(path))) continue;
        ++torn;
        EXPECT_TRUE(copy) << "round " << round << ": torn, and no whole copy beside it";
    }
    std::int32_t last = 99;
    EXPECT_EQ(Library().WriteIniItemData(path.c_str(), "Round", &last, IniInt), IniOk);
    EXPECT_TRUE(ReadBytes(path) == whole + "Round= 99\r\n") << "not whole after the next write";
    EXPECT_EQ(ReadBytes(link), ReadBytes(path));
    EXPECT_EQ(EntryCount(dir.Path()), 2u) << "left beside the file";
    std::printf("%d of 40 kills in place left a copy beside the file, %d a torn file too\n", copies,
                torn);
}

} // namespace
} // namespace tessamere::test
