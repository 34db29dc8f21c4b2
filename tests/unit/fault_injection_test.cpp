// Every export with the k-th call through any entry of the OS-call seam made
// to fail (with the errors that call is likely to meet), be interrupted or
// (reads and writes) come up short, for every k the call reaches: the result
// is one the export may give, a success is never claimed after a lost write,
// the settings file holds its old or its new content byte for byte, and no
// temporary file is left beside it.
#include "../support/case_table.h"
#include "../support/reference_reader.h"
#include "../support/scratch.h"
#include "hooked_calls.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <unistd.h>

namespace tessamere::test {
namespace {

// What a failing call reports: EIO, and for some entries the errors that
// lead the writers down another road.
std::vector<int> Errors(const std::string &entry) {
    if (entry == "openat") return {EIO, EACCES, EOPNOTSUPP};
    if (entry == "renameat") return {EIO, EXDEV, EBUSY, EPERM};
    if (entry == "renameat2") return {EIO, EINVAL};
    if (entry == "fallocate") return {ENOSPC, EOPNOTSUPP};
    // No copy between these files: the bytes go through memory instead.
    if (entry == "copy_file_range") return {EIO, EXDEV, EOPNOTSUPP, ENOSYS};
    if (entry == "fchown") return {EPERM};
    if (entry == "flistxattr" || entry == "fsetxattr") return {EIO, ENOTSUP};
    if (entry == "flock") return {EIO, EWOULDBLOCK};
    if (entry == "linkat") return {EIO, EEXIST};
    // A failed echo write ends the echo for the library's life; the echo's
    // own tests cover it.
    if (entry == "pwritev2") return {};
    return {EIO};
}

enum class Mode { Fail, Interrupt, Short };
const char *const kModeNames[] = {"fails", "is interrupted", "comes up short"};

// The k-th call through `entry` misbehaves while the object lives.
class InjectedFault {
public:
    InjectedFault(const std::string &entry, int k, Mode mode, int error)
        : hooked_([this, entry, k, mode, error](const char *name) {
              if (name == entry && ++count_ == k) {
                  if (mode == Mode::Short) return Action::Shorten;
                  errno = mode == Mode::Interrupt ? EINTR : error;
                  return Action::Fail;
              }
              return Action::Pass;
          }),
          k_(k) {}

    // Whether the k-th call was reached.
    bool Reached() const { return count_ >= k_; }

private:
    HookedCalls hooked_;
    int k_;
    int count_ = 0;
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
    bool linked = false; // a second hard link, so that the writers rewrite in place
};

// One fault of the sweep.
struct Injection {
    std::string entry;
    int k = 0;
    Mode mode = Mode::Fail;
    int error = 0;
};

Outcome Execute(const Scenario &scenario, const ScratchDir &dir, const Injection *injection,
                bool &reached, std::size_t &delivered) {
    const std::string path = dir.File("settings.ini");
    // What an earlier run's failed unlink left goes first.
    for (const auto &entry : std::filesystem::directory_iterator(dir.Path()))
        std::filesystem::remove(entry.path());
    const std::string link = dir.File("link.ini");
    if (scenario.start) WriteBytes(path, *scenario.start);
    if (scenario.linked) ::link(path.c_str(), link.c_str());
    Outcome run;
    run.storage.assign(IniLineCapacity, '\x5A');
    run.echo = CaptureStdout([&] {
        if (!injection) {
            run.result = scenario.call(path.c_str(), run.storage);
            return;
        }
        InjectedFault fault(injection->entry, injection->k, injection->mode, injection->error);
        run.result = scenario.call(path.c_str(), run.storage);
        reached = fault.Reached();
        delivered = HookedCalls::Delivered();
    });
    bool missing = false;
    std::string bytes = ReadBytes(path, &missing);
    if (!missing) run.file = bytes;
    run.strays = Strays(dir, path);
    if (scenario.linked) {
        // The link names the same file still.
        std::erase(run.strays, "link.ini");
        if (ReadBytes(link) != bytes) run.strays.push_back("link.ini, split from the file");
    }
    return run;
}

std::string Describe(const Scenario &scenario, const Injection &injection) {
    return std::string(scenario.name) + ", " + injection.entry + " #" +
           std::to_string(injection.k) + " " + kModeNames[static_cast<int>(injection.mode)] +
           (injection.mode == Mode::Fail ? std::string(" with ") + std::strerror(injection.error)
                                         : "");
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
        {"WriteIniData in place", Role::Writer, kOld, WriteAll3, true},
        {"WriteIniItemData in place", Role::ItemWriter, kOld, ReplaceOne, true},
    };
    return scenarios;
}

class FaultInjection : public testing::TestWithParam<std::size_t> {};

TEST_P(FaultInjection, EveryCallAlongThePath) {
    const Scenario &scenario = Scenarios()[GetParam()];
    ScratchDir dir;
    bool unused = false;
    std::size_t all = 0;
    const Outcome clean = Execute(scenario, dir, nullptr, unused, all);
    ASSERT_EQ(clean.result, IniOk);

    std::vector<Injection> injections;
    for (const char *entry = NextOsCall(nullptr); entry; entry = NextOsCall(entry)) {
        for (int error : Errors(entry))
            injections.push_back({entry, 0, Mode::Fail, error});
        injections.push_back({entry, 0, Mode::Interrupt, EINTR});
        if (std::strcmp(entry, "read") == 0 || std::strcmp(entry, "write") == 0 ||
            std::strcmp(entry, "pread") == 0 || std::strcmp(entry, "copy_file_range") == 0)
            injections.push_back({entry, 0, Mode::Short, 0});
    }
    int failed = 0; // calls made to fail along the path
    for (Injection injection : injections) {
        const Mode mode = injection.mode;
        {
            for (injection.k = 1; injection.k < 500; ++injection.k) {
                bool reached = false;
                std::size_t delivered = 0;
                Outcome run = Execute(scenario, dir, &injection, reached, delivered);
                if (!reached) break;
                failed += mode == Mode::Fail;
                SCOPED_TRACE(Describe(scenario, injection));
                // A failed unlink leaves its file, as it must.
                if (!(mode == Mode::Fail && injection.entry == "unlinkat")) {
                    EXPECT_EQ(run.strays, std::vector<std::string>{}) << "temporary file left";
                }
                if (mode != Mode::Fail) {
                    // Retried or continued: as if nothing had happened.
                    EXPECT_EQ(run.result, clean.result);
                    EXPECT_EQ(run.storage, clean.storage);
                    EXPECT_EQ(run.echo, clean.echo);
                    EXPECT_EQ(run.file, clean.file);
                    continue;
                }
                if (scenario.role == Role::SingleRead || scenario.role == Role::BatchRead) {
                    const bool opening = injection.entry == "openat" || injection.entry == "fstat";
                    EXPECT_EQ(run.result, opening ? IniOpenFailed : IniOk);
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
                } else if (scenario.role == Role::ItemWriter && injection.error == EIO) {
                    // A plain failure of the single-item write leaves the old content.
                    EXPECT_EQ(run.file, scenario.start)
                        << "not the old content: " << (run.file ? Escaped(*run.file) : "missing");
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
    // A writer's path holds at least its opening, reading, writing, two
    // flushes, the rename and the closes.
    if (scenario.role == Role::Writer || scenario.role == Role::ItemWriter) {
        EXPECT_GE(failed, 7);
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
