// The writers against a second user who acts between any two of their calls,
// made deterministic through the OS-call seam: a symlink swapped for the
// settings file, a file stored by another program while a writer fails,
// renames refused, a full disk, planted temporary names, a kill at any call.
#include "../support/child_process.h"
#include "../support/inode_flags.h"
#include "../support/scratch.h"
#include "hooked_calls.h"
#include "tessamere.h"
#include "writer_calls.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <linux/fs.h>
#include <map>
#include <optional>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tessamere::test {
namespace {

const std::string kVictim = "victim's own bytes\r\n";

// Every entry of `dir` with its bytes (a symlink: "-> target").
std::map<std::string, std::string> Entries(const std::string &dir) {
    std::map<std::string, std::string> entries;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        entries[name] = entry.is_symlink()
                            ? "-> " + std::filesystem::read_symlink(entry.path()).string()
                            : ReadBytes(entry.path().string());
    }
    return entries;
}

mode_t ModeOf(const std::string &path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The k-th call through `entry` after the path was resolved first moves the
// settings file aside and puts a symlink to the victim in its place, as
// another user who can rename entries in the folder does.
struct SwapOutcome {
    bool reached = false;
    IniResult result = -1;
};

SwapOutcome SwapAt(const Writer &writer, const std::string &folder, const std::string &victim,
                   bool existing, const std::string &entry, int k) {
    const std::string path = folder + "/settings.ini";
    const std::string aside = folder + "/aside.ini";
    std::filesystem::remove(path);
    std::filesystem::remove(aside);
    if (existing) {
        WriteBytes(path, kOld);
        chmod(path.c_str(), 0640);
    }
    SwapOutcome outcome;
    int count = 0;
    bool resolving = true;
    HookedCalls hooked([&](const char *name) {
        // Up to the look at the entry that ends the path's resolution (its
        // first fstatat), a symlink in place is followed, as the path names it.
        if (resolving) {
            resolving = std::strcmp(name, "fstatat") != 0;
            return Action::Pass;
        }
        if (name == entry && ++count == k) {
            outcome.reached = true;
            rename(path.c_str(), aside.c_str());
            symlink(victim.c_str(), path.c_str());
        }
        return Action::Pass;
    });
    outcome.result = writer.call(path.c_str());
    return outcome;
}

// Runs the swap at every call of both writers, over a file and where none is,
// in `folder`; stops at the first fault.
void SweepSwaps(const std::string &folder, const std::string &victim) {
    const mode_t victimMode = ModeOf(victim);
    for (const Writer &writer : kWriters) {
        for (bool existing : {true, false}) {
            for (const char *entry = NextOsCall(nullptr); entry; entry = NextOsCall(entry)) {
                for (int k = 1;; ++k) {
                    SwapOutcome run = SwapAt(writer, folder, victim, existing, entry, k);
                    if (!run.reached) break;
                    SCOPED_TRACE(std::string(writer.name) + (existing ? " over a file" : " new") +
                                 ", swap before " + entry + " #" + std::to_string(k));
                    ASSERT_EQ(ReadBytes(victim), kVictim) << "the victim was written";
                    ASSERT_EQ(ModeOf(victim), victimMode) << "the victim's mode changed";
                    const std::string &updated = existing ? writer.fromOld : writer.fromNone;
                    std::map<std::string, std::string> entries = Entries(folder);
                    // The file that was opened holds its old content or the new;
                    // one the swap left in place was replaced whole.
                    for (const char *name : {"aside.ini", "settings.ini"}) {
                        auto found = entries.find(name);
                        if (found == entries.end() || found->second.rfind("-> ", 0) == 0) continue;
                        if (existing) {
                            EXPECT_TRUE(found->second == kOld || found->second == updated)
                                << name << ": " << found->second;
                            EXPECT_EQ(ModeOf(folder + "/" + name), 0640u) << name;
                        } else {
                            EXPECT_EQ(found->second, updated) << name;
                        }
                        entries.erase(found);
                    }
                    entries.erase("settings.ini");
                    EXPECT_EQ(entries.size(), 0u) << "temporary file left";
                    EXPECT_TRUE(run.result == IniOk || run.result == IniWriteFailed ||
                                run.result == IniOpenFailed)
                        << run.result;
                    if (::testing::Test::HasFailure()) return;
                }
            }
        }
    }
}

TEST(SymlinkSwap, AtEveryCallOfBothWritersTheVictimIsUntouched) {
    ScratchDir dir;
    const std::string folder = dir.File("shared");
    ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
    const std::string victim = dir.File("victim.ini");
    WriteBytes(victim, kVictim);
    ASSERT_EQ(chmod(victim.c_str(), 0600), 0);
    SweepSwaps(folder, victim);
}

TEST(SymlinkSwap, AnUnprivilegedWriterInAStickyFolder) {
    ScratchDir dir;
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    const std::string folder = dir.File("sticky");
    ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
    ASSERT_EQ(chmod(folder.c_str(), 01777), 0);
    // The victim: the unprivileged user's own private file elsewhere.
    const std::string victim = dir.File("private.ini");
    WriteBytes(victim, kVictim);
    ASSERT_EQ(chmod(victim.c_str(), 0600), 0);
    if (const passwd *nobody = getuid() == 0 ? getpwnam("nobody") : nullptr) {
        ASSERT_EQ(chown(victim.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    ChildOutcome outcome = RunUnprivileged(
        [&] {
            SweepSwaps(folder, victim);
            return ::testing::Test::HasFailure() ? 1 : 0;
        },
        120);
    ASSERT_TRUE(outcome.exited) << "signal " << outcome.status;
    EXPECT_EQ(outcome.status, 0) << "the child saw a fault (its messages are above)";
}

// Another program stores the file at the moment a writer fails: the failing
// writer leaves it be.
TEST(AbandonedWrite, KeepsTheFileAnotherProgramStored) {
    const std::string theirs = "[System Setup]\r\nTheirs = 1\r\n";
    for (const Writer &writer : kWriters) {
        for (bool existing : {true, false}) {
            for (const char *entry : {"write", "fsync", "linkat", "renameat"}) {
                ScratchDir dir;
                const std::string path = dir.File("settings.ini");
                if (existing) WriteBytes(path, kOld);
                bool stored = false;
                IniResult result = -1;
                {
                    HookedCalls hooked([&](const char *name) {
                        if (stored || std::strcmp(name, entry) != 0) return Action::Pass;
                        stored = true;
                        const std::string other = dir.File("other.tmp");
                        WriteBytes(other, theirs);
                        rename(other.c_str(), path.c_str());
                        errno = EIO;
                        return Action::Fail;
                    });
                    result = writer.call(path.c_str());
                }
                if (!stored) continue;
                SCOPED_TRACE(std::string(writer.name) + (existing ? " over a file" : " new") +
                             ", " + entry + " fails");
                EXPECT_NE(result, IniOk);
                EXPECT_EQ(Entries(dir.Path()),
                          (std::map<std::string, std::string>{{"settings.ini", theirs}}));
            }
        }
    }
}

// Another program stores its file at the settings file's name while a writer
// works: renamed over it between the writer's read and its commit (mv), or
// stored where the writer's lookup found no file, just before it tells a
// missing file from a dangling link. The writer starts over on that file, so
// neither write is lost.
TEST(ForeignFile, StoredMidWriteIsWrittenIntoAndNothingIsLost) {
    const std::string theirs = "[System Setup]\r\nTheirs = 1\r\n";
    const std::string wanted[] = {"[System Setup]\r\nSpeed = 42\r\n",
                                  "[System Setup]\r\nTheirs = 1\r\nSpeed= 42\r\n"};
    struct Moment {
        const char *name;
        bool existing; // the settings file holds kOld at the start
        const char *entry;
    };
    const Moment moments[] = {{"renamed over before the commit", true, "write"},
                              {"stored during the lookup", false, "fstatat"}};
    for (const Moment &moment : moments) {
        for (int w = 0; w < 2; ++w) {
            SCOPED_TRACE(std::string(kWriters[w].name) + ", " + moment.name);
            ScratchDir dir;
            const std::string path = dir.File("settings.ini");
            if (moment.existing) WriteBytes(path, kOld);
            bool stored = false;
            IniResult result = -1;
            {
                HookedCalls hooked([&](const char *name) {
                    if (!stored && std::strcmp(name, moment.entry) == 0) {
                        stored = true;
                        const std::string other = dir.File("other.tmp");
                        WriteBytes(other, theirs);
                        rename(other.c_str(), path.c_str());
                    }
                    return Action::Pass;
                });
                result = kWriters[w].call(path.c_str());
            }
            EXPECT_TRUE(stored);
            EXPECT_EQ(result, IniOk);
            EXPECT_EQ(Entries(dir.Path()),
                      (std::map<std::string, std::string>{{"settings.ini", wanted[w]}}));
        }
    }
}

// Another program rewrites the file in place, ignoring the lock, between a
// writer's read and its commit: an editor saving in place or `cat > file`
// (emptied, then a longer text), `dd conv=notrunc` (the same size, bytes
// overwritten). On the rename road and in place, the writer starts over on
// that program's content, so that neither text is mixed into the other.
TEST(ForeignFile, RewrittenInPlaceMidWriteIsNotMixedIn) {
    struct Rewrite {
        const char *name;
        std::string text;
        int flags;
    };
    const Rewrite rewrites[] = {
        {"cat >", "[System Setup]\r\nTheirs = 22222\r\nMore = 3\r\n", O_WRONLY | O_TRUNC},
        {"dd conv=notrunc", "[System Setup]\r\nKept = 2\r\n", O_WRONLY},
    };
    for (const Writer &writer : kWriters) {
        for (const Rewrite &rewrite : rewrites) {
            for (bool linked : {false, true}) {
                SCOPED_TRACE(std::string(writer.name) + ", " + rewrite.name +
                             (linked ? ", in place" : ", renamed"));
                ASSERT_EQ(rewrite.name[0] == 'd', rewrite.text.size() == kOld.size());
                ScratchDir dir;
                const std::string path = dir.File("settings.ini");
                WriteBytes(path, kOld);
                if (linked) {
                    ASSERT_EQ(link(path.c_str(), dir.File("link.ini").c_str()), 0);
                }
                // An old time, so that the rewrite's own time differs at any clock grain.
                const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
                ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
                bool locked = false, rewritten = false;
                IniResult result = -1;
                {
                    // Held at the start of the commit, after the lock and the reads.
                    HookedCalls hooked([&](const char *name) {
                        locked = locked || std::strcmp(name, "flock") == 0;
                        if (locked && !rewritten && std::strcmp(name, "pthread_sigmask") == 0) {
                            rewritten = true;
                            const int fd = open(path.c_str(), rewrite.flags);
                            EXPECT_EQ(write(fd, rewrite.text.data(), rewrite.text.size()),
                                      static_cast<ssize_t>(rewrite.text.size()));
                            close(fd);
                        }
                        return Action::Pass;
                    });
                    result = writer.call(path.c_str());
                }
                EXPECT_TRUE(rewritten);
                EXPECT_EQ(result, IniOk);
                const std::string want = writer.call == WriteOne ? rewrite.text + "Speed= 42\r\n"
                                                                 : std::string(writer.fromOld);
                std::map<std::string, std::string> entries{{"settings.ini", want}};
                if (linked) entries["link.ini"] = want;
                EXPECT_EQ(Entries(dir.Path()), entries);
            }
        }
    }
}

// A program that renames a file of its own over the settings file each time
// a writer has locked the one it opened: the writer starts over within the
// lock's wait, then gives up, the program's file untouched. The clock runs
// half a second a look, so the wait passes at once.
TEST(ForeignFile, ReplacedAfterEveryLockEndsTheWriteInTime) {
    for (const Writer &writer : kWriters) {
        SCOPED_TRACE(writer.name);
        ScratchDir dir;
        const std::string path = dir.File("settings.ini");
        WriteBytes(path, kOld);
        const std::string theirs = "[System Setup]\r\nTheirs = 1\r\n";
        ChildOutcome outcome = RunInChild(
            [&] {
                static timespec now;
                HookedCalls hooked([&](const char *name) {
                    if (std::strcmp(name, "flock") == 0) {
                        const std::string other = dir.File("other.tmp");
                        WriteBytes(other, theirs);
                        rename(other.c_str(), path.c_str());
                    }
                    return Action::Pass;
                });
                gOsCalls.clock_gettime = [](clockid_t, timespec *at) {
                    now.tv_nsec += 500'000'000;
                    now.tv_sec += now.tv_nsec / 1'000'000'000;
                    now.tv_nsec %= 1'000'000'000;
                    *at = now;
                    return 0;
                };
                return writer.call(path.c_str());
            },
            10);
        ASSERT_TRUE(outcome.exited) << "the writer did not give up";
        EXPECT_EQ(outcome.status, IniWriteFailed);
        EXPECT_EQ(Entries(dir.Path()),
                  (std::map<std::string, std::string>{{"settings.ini", theirs}}));
    }
}

// Where the rename is refused (a bind-mounted file, a sticky folder, another
// file system), the file is rewritten in place, whole.
TEST(RefusedRename, RewritesInPlace) {
    for (const Writer &writer : kWriters) {
        for (int error : {EBUSY, EPERM, EXDEV}) {
            SCOPED_TRACE(std::string(writer.name) + ", rename fails with " + std::strerror(error));
            ScratchDir dir;
            const std::string path = dir.File("settings.ini");
            WriteBytes(path, kOld);
            struct stat before, after;
            ASSERT_EQ(stat(path.c_str(), &before), 0);
            IniResult result = -1;
            {
                HookedCalls hooked([&](const char *name) {
                    if (std::strcmp(name, "renameat") != 0) return Action::Pass;
                    errno = error;
                    return Action::Fail;
                });
                result = writer.call(path.c_str());
            }
            EXPECT_EQ(result, IniOk);
            ASSERT_EQ(stat(path.c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino) << "replaced, not rewritten";
            EXPECT_EQ(Entries(dir.Path()),
                      (std::map<std::string, std::string>{{"settings.ini", writer.fromOld}}));
        }
    }
}

// Inode flags the writer may not give a new file (FS_IOC_SETFLAGS refused)
// keep the file where it is: it is rewritten in place, flags and all.
TEST(RefusedRename, InodeFlagsThatCannotBeSetRewriteInPlace) {
    for (const Writer &writer : kWriters) {
        SCOPED_TRACE(writer.name);
        ScratchDir dir;
        const std::string path = dir.File("settings.ini");
        WriteBytes(path, kOld);
        int flags = 0;
        if (!ReadInodeFlags(path, flags) || !WriteInodeFlags(path, flags |= FS_NODUMP_FL))
            GTEST_SKIP() << "no inode flags where " << dir.Path() << " is";
        struct stat before, after;
        ASSERT_EQ(stat(path.c_str(), &before), 0);
        IniResult result = -1;
        {
            HookedCalls hooked([](const char *) { return Action::Pass; });
            // By name: a writer that never sets flags fails below all the same.
            SetOsCall("ioctl", reinterpret_cast<AnyOsCall>(
                                   +[](int file, unsigned long request, void *argument) {
                                       if (request == FS_IOC_SETFLAGS) {
                                           errno = EPERM;
                                           return -1;
                                       }
                                       return ioctl(file, request, argument);
                                   }));
            result = writer.call(path.c_str());
        }
        EXPECT_EQ(result, IniOk);
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "replaced, not rewritten";
        int now = 0;
        EXPECT_TRUE(ReadInodeFlags(path, now));
        EXPECT_EQ(now, flags);
        EXPECT_EQ(Entries(dir.Path()),
                  (std::map<std::string, std::string>{{"settings.ini", writer.fromOld}}));
    }
}

// In place, a full disk fails before a byte changes; where the file system
// cannot reserve space, the rewrite goes on.
TEST(InPlace, FullDiskLeavesTheFileAsItWas) {
    for (const Writer &writer : kWriters) {
        for (int error : {ENOSPC, EOPNOTSUPP}) {
            SCOPED_TRACE(std::string(writer.name) + ", fallocate fails with " +
                         std::strerror(error));
            ScratchDir dir;
            const std::string path = dir.File("settings.ini");
            WriteBytes(path, kOld);
            // A second link: a rename would split them, so the file is rewritten in place.
            ASSERT_EQ(link(path.c_str(), dir.File("link.ini").c_str()), 0);
            IniResult result = -1;
            {
                HookedCalls hooked([&](const char *name) {
                    if (std::strcmp(name, "fallocate") == 0) {
                        errno = error;
                        return Action::Fail;
                    }
                    return Action::Pass;
                });
                result = writer.call(path.c_str());
            }
            const std::string want = error == ENOSPC ? kOld : writer.fromOld;
            EXPECT_EQ(result, error == ENOSPC ? IniWriteFailed : IniOk);
            EXPECT_EQ(Entries(dir.Path()), (std::map<std::string, std::string>{
                                               {"link.ini", want}, {"settings.ini", want}}));
        }
    }
}

// Runs `write` with its echo captured, and `change` once, just before its
// first call through `entry`, as a caller thread would between two of the
// writer's calls; false when the write made no such call.
bool ChangedBefore(const char *entry, const std::function<void()> &change,
                   const std::function<void()> &write) {
    bool changed = false;
    CaptureStdout([&] {
        HookedCalls hooked([&](const char *name) {
            if (!changed && std::strcmp(name, entry) == 0) {
                changed = true;
                change();
            }
            return Action::Pass;
        });
        write();
    });
    return changed;
}

// A caller thread that changes a record after the whole-file write checked
// it: a line made too long for the line capacity goes into no file, even past
// the records whose sizes the check kept; the old file stays, alone. A record
// whose line the check made already is written as it was checked.
TEST(RecordChangedMidWrite, ALineMadeTooLongIsWrittenNowhere) {
    struct Case {
        const char *name;
        std::size_t at; // the record changed
        bool number;    // an int made longer; otherwise a string
        bool asChecked; // its line was made at the check
    };
    const Case cases[] = {
        {"a number, first record", 0, true, true},
        {"a string, first record", 0, false, true},
        {"a number, past the kept sizes", 70000, true, false},
        {"a string, past the kept sizes", 70000, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string path = dir.File("settings.ini");
        WriteBytes(path, kOld);
        const std::string longKey(1019, 'K');
        std::int32_t number = 5;
        std::string text = "v";
        std::string filler = "a";
        std::vector<IniItem> items(c.at + 1, IniItem{"A", &number, IniInt});
        for (std::size_t i = 0; i < c.at; ++i)
            items[i] = {"A", filler.data(), IniString};
        items[c.at] = c.number ? IniItem{longKey.c_str(), &number, IniInt}
                               : IniItem{"A", text.data(), IniString};
        // Long enough to run past any block's room for one line.
        std::string longer(3000, 'w');
        IniResult result = -1;
        // At the file's open, which comes after the check.
        EXPECT_TRUE(ChangedBefore(
            "openat",
            [&] {
                number = INT32_MIN;
                items[c.at].value = longer.data();
                if (c.number) items[c.at].value = &number;
            },
            [&] {
                result = WriteIniData(path.c_str(), items.data(),
                                      static_cast<std::int32_t>(items.size()));
            }));
        if (c.asChecked) {
            EXPECT_EQ(result, IniOk);
            const std::string line = c.number ? longKey + " = 5" : "A = v";
            EXPECT_EQ(Entries(dir.Path()),
                      (std::map<std::string, std::string>{
                          {"settings.ini", "[System Setup]\r\n" + line + "\r\n"}}));
            continue;
        }
        EXPECT_EQ(result, IniWriteFailed);
        EXPECT_EQ(Entries(dir.Path()),
                  (std::map<std::string, std::string>{{"settings.ini", kOld}}));
    }
}

// A caller thread changes the types of records whose lines the check made
// in the first block, and another program replaces the file before the
// commit: the write starts over on a text too long for one block, so the
// first block is made again from the records as they are then, each
// measured anew where its type changed.
TEST(RecordChangedMidWrite, AStartOverMakesTheFirstBlockFromTheRecordsThen) {
    ScratchDir dir;
    const std::string path = dir.File("settings.ini");
    WriteBytes(path, kOld);
    std::string filler(1000, 'v');
    std::int32_t number = 5;
    std::string word = "x";
    std::string letters = "ab";
    // Records of about 1 KiB: some 1,200 KiB in all, past one block.
    std::vector<IniItem> items(1200, IniItem{"K", filler.data(), IniString});
    items[0] = {"Gone", &number, static_cast<IniValueType>(7)};
    items[1] = {"Num", &number, IniInt};
    IniResult result = -1;
    // At the first write, which comes after the check.
    EXPECT_TRUE(ChangedBefore(
        "write",
        [&] {
            items[0] = {"Gone", word.data(), IniString};
            items[1] = {"Num", letters.data(), IniString};
            const std::string other = dir.File("other.tmp");
            WriteBytes(other, "[System Setup]\r\nTheirs = 1\r\n");
            rename(other.c_str(), path.c_str());
        },
        [&] {
            result =
                WriteIniData(path.c_str(), items.data(), static_cast<std::int32_t>(items.size()));
        }));
    EXPECT_EQ(result, IniOk);
    std::string want = "[System Setup]\r\nGone = x\r\nNum = ab\r\n";
    for (std::size_t i = 2; i < items.size(); ++i)
        want += "K = " + filler + "\r\n";
    EXPECT_TRUE(Entries(dir.Path()) == (std::map<std::string, std::string>{{"settings.ini", want}}))
        << "the file is not the records as they were at the start over";
}

// A caller thread gives a listed type, after the check, to a record of an
// unlisted one past the first block (a line feed ends that block at the
// first record): its line is written with its key.
TEST(RecordChangedMidWrite, ARecordGivenAListedTypeKeepsItsKey) {
    ScratchDir dir;
    const std::string path = dir.File("settings.ini");
    WriteBytes(path, kOld);
    std::int32_t number = 5;
    std::string text = "x\ny";
    IniItem items[] = {{"A", text.data(), IniString},
                       {"Late", &number, static_cast<IniValueType>(7)}};
    IniResult result = -1;
    // At the file's open, which comes after the check.
    EXPECT_TRUE(ChangedBefore(
        "openat", [&] { items[1].type = IniInt; },
        [&] { result = WriteIniData(path.c_str(), items, 2); }));
    EXPECT_EQ(result, IniOk);
    EXPECT_EQ(Entries(dir.Path()),
              (std::map<std::string, std::string>{
                  {"settings.ini", "[System Setup]\r\nA = x\r\ny\r\nLate = 5\r\n"}}));
}

// A caller thread changes a number between the two makings of a rewrite in
// place (a second link keeps the file from a rename): the text counted for
// the room is longer than the one written. The write fails and the file, old
// and longer than either text, is as it was, with no tail of it left after
// a shorter text; a change that keeps the text's size is written.
TEST(RecordChangedMidWrite, AnInPlaceRewriteOfATextThatChangedSizeFails) {
    for (const bool sameSize : {false, true}) {
        SCOPED_TRACE(sameSize ? "the same size" : "a shorter text");
        ScratchDir dir;
        const std::string path = dir.File("settings.ini");
        const std::string old = "[System Setup]\r\nOld = " + std::string(180, 'o') + "\r\n";
        WriteBytes(path, old);
        ASSERT_EQ(link(path.c_str(), dir.File("link.ini").c_str()), 0);
        std::int32_t number = INT32_MIN;
        std::string text = "x\ny"; // a line feed: the lines are made at each making
        const IniItem items[] = {{"A", text.data(), IniString}, {"N", &number, IniInt}};
        IniResult result = -1;
        // Once the text is counted, before the room for it is reserved.
        EXPECT_TRUE(ChangedBefore(
            "fallocate", [&] { number = sameSize ? INT32_MIN + 1 : 5; },
            [&] { result = WriteIniData(path.c_str(), items, 2); }));
        const std::string want =
            sameSize ? "[System Setup]\r\nA = x\r\ny\r\nN = -2147483647\r\n" : old;
        EXPECT_EQ(result, sameSize ? IniOk : IniWriteFailed);
        EXPECT_EQ(Entries(dir.Path()),
                  (std::map<std::string, std::string>{{"link.ini", want}, {"settings.ini", want}}));
    }
}

// Another user plants a file under each name a writer tries (where no
// unnamed file can be made, every new file needs one): it tries others, with
// no small bound, and leaves the planted files alone.
struct Planter {
    static int Open(int folder, const char *file, int flags, mode_t mode) {
        if ((flags & O_TMPFILE) == O_TMPFILE) {
            errno = EOPNOTSUPP;
            return -1;
        }
        if ((flags & O_EXCL) && planted < kPlanted) {
            ++planted;
            int fd = HookedCalls::Real().openat(folder, file, O_WRONLY | O_CREAT, 0644);
            HookedCalls::Real().write(fd, "planted", 7);
            HookedCalls::Real().close(fd);
        }
        return HookedCalls::Real().openat(folder, file, flags, mode);
    }
    static constexpr int kPlanted = 150;
    static inline int planted = 0;
};

TEST(PlantedNames, TheWriterPicksAnother) {
    for (const Writer &writer : kWriters) {
        for (bool existing : {true, false}) {
            SCOPED_TRACE(std::string(writer.name) + (existing ? " over a file" : " new"));
            ScratchDir dir;
            const std::string path = dir.File("settings.ini");
            if (existing) WriteBytes(path, kOld);
            Planter::planted = 0;
            IniResult result = -1;
            {
                HookedCalls hooked([](const char *) { return Action::Pass; });
                gOsCalls.openat = Planter::Open;
                result = writer.call(path.c_str());
            }
            EXPECT_EQ(result, IniOk);
            EXPECT_EQ(Planter::planted, Planter::kPlanted);
            std::map<std::string, std::string> entries = Entries(dir.Path());
            EXPECT_EQ(entries["settings.ini"], existing ? writer.fromOld : writer.fromNone);
            entries.erase("settings.ini");
            EXPECT_EQ(entries.size(), static_cast<std::size_t>(Planter::kPlanted));
            for (const auto &[name, bytes] : entries)
                EXPECT_EQ(bytes, "planted") << name;
        }
    }
}

// A writer killed at any call leaves the file old or new, and no file of its
// own beside it: none while the new content is unnamed, and only in the one
// step between naming it and the rename (its flush, the last look and the
// rename).
TEST(KilledWriter, LeavesNothingBehind) {
    for (const Writer &writer : kWriters) {
        for (bool existing : {true, false}) {
            for (const char *entry = NextOsCall(nullptr); entry; entry = NextOsCall(entry)) {
                for (int k = 1;; ++k) {
                    ScratchDir dir;
                    const std::string path = dir.File("settings.ini");
                    if (existing) WriteBytes(path, kOld);
                    if (!KilledBefore(entry, k, [&] { writer.call(path.c_str()); }))
                        break; // the k-th call was never made
                    SCOPED_TRACE(std::string(writer.name) + (existing ? " over a file" : " new") +
                                 ", killed before " + entry + " #" + std::to_string(k));
                    std::map<std::string, std::string> entries = Entries(dir.Path());
                    auto file = entries.find("settings.ini");
                    if (file != entries.end()) {
                        EXPECT_TRUE((existing && file->second == kOld) ||
                                    file->second == (existing ? writer.fromOld : writer.fromNone))
                            << file->second;
                        entries.erase(file);
                    } else {
                        EXPECT_FALSE(existing) << "the file is gone";
                    }
                    // Between the naming and the rename the named file is flushed
                    // once more (its link count) and the entry looked at a last
                    // time: a kill there leaves the named file, whole.
                    const bool named =
                        existing &&
                        (std::strcmp(entry, "fsync") == 0 || std::strcmp(entry, "fstatat") == 0) &&
                        entries.size() == 1 && entries.begin()->second == writer.fromOld;
                    if (std::strcmp(entry, "renameat") != 0 && !named) {
                        EXPECT_EQ(entries.size(), 0u) << "left " << entries.begin()->first;
                    }
                    if (::testing::Test::HasFailure()) return;
                }
            }
        }
    }
}

// With the standard streams closed, no descriptor that can write sits at 0, 1
// or 2 at any moment between two calls of a writer or a reader: text a host
// writes there reaches no settings file.
TEST(StandardStreams, NoWritableDescriptorAtZeroToTwoEvenForAnInstant) {
    ScratchDir dir;
    const std::string path = dir.File("settings.ini");
    ChildOutcome outcome = RunInChild([&] {
        for (int fd = 0; fd <= 2; ++fd)
            close(fd);
        int seen = 0;
        HookedCalls hooked([&](const char *) {
            for (int fd = 0; fd <= 2; ++fd) {
                int flags = fcntl(fd, F_GETFL);
                seen += flags >= 0 && !(flags & O_PATH) && (flags & O_ACCMODE) != O_RDONLY;
            }
            return Action::Pass;
        });
        int faults = 0;
        IniItem item{"Speed", &gValue, IniInt};
        for (bool existing : {false, true}) {
            if (!existing) unlink(path.c_str());
            // The echo goes nowhere: fd 1 is closed.
            faults += WriteIniData(path.c_str(), &item, 1) != IniOk;
            if (!existing) unlink(path.c_str());
            faults += WriteOne(path.c_str()) != IniOk;
        }
        std::int32_t value = 0;
        faults += ReadIniItemData(path.c_str(), "Speed", &value, IniInt) != IniOk || value != 42;
        return seen > 0 ? 1 : faults > 0 ? 2 : 0;
    });
    ASSERT_TRUE(outcome.exited) << "signal " << outcome.status;
    EXPECT_NE(outcome.status, 1) << "a writable descriptor sat at 0 to 2";
    EXPECT_EQ(outcome.status, 0);
}

TEST(OsCallTable, EntriesAreSwappedAndRestoredByName) {
    const AnyOsCall system = GetOsCall("renameat");
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(GetOsCall("no such call"), nullptr);
    EXPECT_FALSE(SetOsCall("no such call", system));
    auto refuse = +[](int, const char *, int, const char *) {
        errno = EIO;
        return -1;
    };
    ASSERT_TRUE(SetOsCall("renameat", reinterpret_cast<AnyOsCall>(refuse)));
    EXPECT_EQ(gOsCalls.renameat(AT_FDCWD, "a", AT_FDCWD, "b"), -1);
    ASSERT_TRUE(SetOsCall("renameat", nullptr));
    EXPECT_EQ(GetOsCall("renameat"), system);
    int entries = 0;
    for (const char *name = NextOsCall(nullptr); name; name = NextOsCall(name))
        entries += GetOsCall(name) != nullptr;
    EXPECT_EQ(entries, static_cast<int>(sizeof(OsCalls) / sizeof(AnyOsCall)));
}

} // namespace
} // namespace tessamere::test
