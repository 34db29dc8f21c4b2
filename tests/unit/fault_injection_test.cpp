// Every export with the k-th open, read, write, fsync, rename or close made to
// fail, be interrupted or (reads and writes) come up short, for every k the
// call reaches: the result is one the export may give, a success is never
// claimed after a lost write, the settings file holds its old or its new
// content byte for byte, and no temporary file is left beside it.
#include "../support/case_table.h"
#include "../support/reference_reader.h"
#include "../support/scratch.h"
#include "platform/os_calls.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <unistd.h>

namespace tessamere::test {
namespace {

enum Kind { kOpen, kRead, kWrite, kFsync, kRename, kClose, kKinds };
const char *const kKindNames[] = {"open", "read", "write", "fsync", "rename", "close"};
// What a failing call reports: what that call is most likely to meet.
const int kFailErrno[] = {EACCES, EIO, ENOSPC, EIO, EIO, EIO};

enum class Mode { Fail, Interrupt, Short };
const char *const kModeNames[] = {"fails", "is interrupted", "comes up short"};

// Replaces the seam's calls; the k-th call of one kind misbehaves.
class InjectedFault {
public:
    InjectedFault(Kind kind, int k, Mode mode) : saved_(gOsCalls) {
        kind_ = kind;
        k_ = k;
        mode_ = mode;
        for (int &count : counts_)
            count = 0;
        delivered_ = 0;
        real_ = saved_;
        gOsCalls = {Open, Read, Write, Fsync, Rename, Close, saved_.pwritev2};
    }
    ~InjectedFault() { gOsCalls = saved_; }
    InjectedFault(const InjectedFault &) = delete;
    InjectedFault &operator=(const InjectedFault &) = delete;

    // Whether the k-th call was reached.
    static bool Reached() { return counts_[kind_] >= k_; }
    // Bytes that reads handed to the library.
    static std::size_t Delivered() { return delivered_; }

private:
    static bool Hit(Kind kind) { return ++counts_[kind] == k_ && kind == kind_; }
    static int Refuse(int error) {
        errno = error;
        return -1;
    }
    static int Failure() { return Refuse(mode_ == Mode::Interrupt ? EINTR : kFailErrno[kind_]); }

    static int Open(const char *path, int flags, mode_t mode) {
        return Hit(kOpen) ? Failure() : real_.open(path, flags, mode);
    }
    static ssize_t Read(int fd, void *buffer, size_t size) {
        if (Hit(kRead)) {
            if (mode_ != Mode::Short) return Failure();
            size = size > 1 ? 1 : size;
        }
        ssize_t got = real_.read(fd, buffer, size);
        if (got > 0) delivered_ += static_cast<std::size_t>(got);
        return got;
    }
    static ssize_t Write(int fd, const void *buffer, size_t size) {
        if (Hit(kWrite)) {
            if (mode_ != Mode::Short) return Failure();
            size = size > 1 ? size / 2 : size;
        }
        return real_.write(fd, buffer, size);
    }
    static int Fsync(int fd) { return Hit(kFsync) ? Failure() : real_.fsync(fd); }
    static int Rename(const char *from, const char *to) {
        return Hit(kRename) ? Failure() : real_.rename(from, to);
    }
    // A failing close still releases the descriptor, as on Linux.
    static int Close(int fd) {
        int result = real_.close(fd);
        return Hit(kClose) && result == 0 ? Failure() : result;
    }

    OsCalls saved_;
    static inline OsCalls real_;
    static inline Kind kind_;
    static inline int k_;
    static inline Mode mode_;
    static inline int counts_[kKinds];
    static inline std::size_t delivered_;
};

const std::string kOld = "[System Setup]\r\nTimeout = 30\r\nName = main\r\nDebug = true\r\n";

// A file larger than one read block, with its keys on both sides of the edge.
std::string LargeFile() {
    std::string file = "[System Setup]\r\nTimeout = 30\r\n";
    while (file.size() < 70 * 1024)
        file += "Filler" + std::to_string(file.size()) + " = " + std::string(40, 'f') + "\r\n";
    return file + "Name = main\r\nDebug = true\r\n";
}

struct Outcome {
    IniResult result = -1;
    std::string echo;
    std::string storage;
    std::optional<std::string> file; // none: missing
    std::vector<std::string> strays;
};

std::vector<std::string> Strays(const ScratchDir &dir, const std::string &path) {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir.Path()))
        if (entry.path() != path) names.push_back(entry.path().filename().string());
    return names;
}

// One export's call on a settings file that starts as `start` (none: missing).
enum class Role { SingleRead, BatchRead, Writer, ItemWriter };

struct Scenario {
    const char *name;
    Role role;
    std::optional<std::string> start;
    IniResult (*call)(const char *path, std::string &storage);
};

Outcome Execute(const Scenario &scenario, const ScratchDir &dir, Kind kind, int k, Mode mode,
                bool inject, bool &reached, std::size_t &delivered) {
    const std::string path = dir.File("settings.ini");
    unlink(path.c_str());
    if (scenario.start) WriteBytes(path, *scenario.start);
    Outcome run;
    run.storage.assign(IniLineCapacity, '\x5A');
    run.echo = CaptureStdout([&] {
        if (!inject) {
            run.result = scenario.call(path.c_str(), run.storage);
            return;
        }
        InjectedFault fault(kind, k, mode);
        run.result = scenario.call(path.c_str(), run.storage);
        reached = InjectedFault::Reached();
        delivered = InjectedFault::Delivered();
    });
    bool missing = false;
    std::string bytes = ReadBytes(path, &missing);
    if (!missing) run.file = bytes;
    run.strays = Strays(dir, path);
    return run;
}

std::string Describe(const Scenario &scenario, Kind kind, int k, Mode mode) {
    return std::string(scenario.name) + ", " + kKindNames[kind] + " #" + std::to_string(k) + " " +
           kModeNames[static_cast<int>(mode)];
}

IniResult ReadTimeout(const char *path, std::string &storage) {
    return ReadIniItemData(path, "Debug", storage.data(), IniBool);
}

IniResult ReadBatch(const char *path, std::string &storage) {
    // Name, then Timeout behind it (a rewind), then a missing key (two passes).
    IniItem items[] = {{"Name", storage.data(), IniString},
                       {"Timeout", storage.data() + 200, IniInt},
                       {"Missing", storage.data() + 300, IniInt},
                       {"Debug", storage.data() + 400, IniBool}};
    return ReadIniData(path, items, 4);
}

std::int32_t gNumber = -2147483647 - 1;
char gText[] = "new text";
unsigned char gFlag = 1;

IniResult WriteOne(const char *path, std::string &) {
    std::int32_t port = 8080;
    return WriteIniItemData(path, "Port", &port, IniInt);
}

IniResult ReplaceOne(const char *path, std::string &) {
    return WriteIniItemData(path, "name", gText, IniString);
}

IniResult WriteAll3(const char *path, std::string &) {
    IniItem items[] = {
        {"Speed", &gNumber, IniInt}, {"Name", gText, IniString}, {"Fast", &gFlag, IniBool}};
    return WriteIniData(path, items, 3);
}

const std::vector<Scenario> &Scenarios() {
    static const std::vector<Scenario> scenarios = {
        {"ReadIniItemData", Role::SingleRead, kOld, ReadTimeout},
        {"ReadIniItemData, large file", Role::SingleRead, LargeFile(), ReadTimeout},
        {"ReadIniData", Role::BatchRead, kOld, ReadBatch},
        {"ReadIniData, large file", Role::BatchRead, LargeFile(), ReadBatch},
        {"WriteIniData over a file", Role::Writer, kOld, WriteAll3},
        {"WriteIniData, no file yet", Role::Writer, std::nullopt, WriteAll3},
        {"WriteIniItemData replacing a line", Role::ItemWriter, kOld, ReplaceOne},
        {"WriteIniItemData adding a line", Role::ItemWriter, kOld, WriteOne},
        {"WriteIniItemData, large file", Role::ItemWriter, LargeFile(), WriteOne},
        {"WriteIniItemData, no file yet", Role::ItemWriter, std::nullopt, WriteOne},
    };
    return scenarios;
}

class FaultInjection : public testing::TestWithParam<std::size_t> {};

TEST_P(FaultInjection, EveryCallAlongThePath) {
    const Scenario &scenario = Scenarios()[GetParam()];
    ScratchDir dir;
    bool unused = false;
    std::size_t all = 0;
    const Outcome clean = Execute(scenario, dir, kOpen, 0, Mode::Fail, false, unused, all);
    ASSERT_EQ(clean.result, IniOk);

    for (int kind = 0; kind < kKinds; ++kind) {
        for (Mode mode : {Mode::Fail, Mode::Interrupt, Mode::Short}) {
            if (mode == Mode::Short && kind != kRead && kind != kWrite) continue;
            for (int k = 1; k < 500; ++k) {
                bool reached = false;
                std::size_t delivered = 0;
                Outcome run = Execute(scenario, dir, static_cast<Kind>(kind), k, mode, true,
                                      reached, delivered);
                if (!reached) break;
                SCOPED_TRACE(Describe(scenario, static_cast<Kind>(kind), k, mode));
                EXPECT_EQ(run.strays, std::vector<std::string>{}) << "temporary file left";
                if (mode != Mode::Fail) {
                    // Retried or continued: as if nothing had happened.
                    EXPECT_EQ(run.result, clean.result);
                    EXPECT_EQ(run.storage, clean.storage);
                    EXPECT_EQ(run.echo, clean.echo);
                    EXPECT_EQ(run.file, clean.file);
                    continue;
                }
                if (scenario.role == Role::SingleRead || scenario.role == Role::BatchRead) {
                    EXPECT_EQ(run.result, kind == kOpen ? IniOpenFailed : IniOk);
                    EXPECT_EQ(run.file, scenario.start) << "a reader changed the file";
                    if (run.result == IniOpenFailed) {
                        EXPECT_EQ(run.echo, "");
                    } else if (scenario.role == Role::SingleRead) {
                        // A failed read ends the file where the bytes so far end.
                        reference::Outcome want = reference::ReadItem(
                            scenario.start->substr(0, delivered), {"Debug", IniBool});
                        EXPECT_EQ(run.echo, want.echo);
                        std::string storage(IniLineCapacity, '\x5A');
                        if (want.stored[0])
                            storage.replace(0, want.stored[0]->size(), *want.stored[0]);
                        EXPECT_EQ(run.storage, storage);
                    }
                    continue;
                }
                // The single-item write reports every failure as IniWriteFailed.
                EXPECT_TRUE(run.result == IniOk || run.result == IniWriteFailed ||
                            (run.result == IniOpenFailed && scenario.role == Role::Writer))
                    << "result " << run.result;
                if (scenario.role == Role::ItemWriter) {
                    EXPECT_EQ(run.echo, "");
                }
                if (run.result == IniOk) {
                    EXPECT_EQ(run.file, clean.file) << "success claimed, write lost";
                } else {
                    EXPECT_TRUE(run.file == scenario.start || run.file == clean.file)
                        << "torn file: " << (run.file ? Escaped(*run.file) : "missing");
                }
                if (run.result == IniOpenFailed) {
                    EXPECT_EQ(run.echo, "");
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Exports, FaultInjection,
                         testing::Range<std::size_t>(0, Scenarios().size()),
                         [](const testing::TestParamInfo<std::size_t> &info) {
                             std::string name = Scenarios()[info.param].name;
                             for (char &c : name)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

} // namespace
} // namespace tessamere::test
