// Hostile paths and standard streams, through the loaded library. Every export
// named a path that is not a readable regular file gives its result at once
// (a child process with an alarm, so a hang fails) and changes nothing; with
// standard output closed, on /dev/full or a pipe whose reader has gone, every
// export gives the same results, stores and file bytes as with a normal one.
#include "../support/case_table.h"
#include "../support/child_process.h"
#include "../support/host_library.h"
#include "../support/scratch.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessamere::test {
namespace {

constexpr unsigned kPrompt = 10; // seconds before a call counts as hung
constexpr int kStorageChanged = 100;
constexpr int kEchoed = 101;

// Everything under the scratch folder: each name with its type, mode and, for
// a regular file, its bytes.
std::map<std::string, std::string> Snapshot(const std::string &root) {
    std::map<std::string, std::string> entries;
    std::error_code ignored;
    for (auto &entry : std::filesystem::recursive_directory_iterator(root, ignored)) {
        struct stat info;
        lstat(entry.path().c_str(), &info);
        std::string what = std::to_string(info.st_mode);
        if (S_ISREG(info.st_mode)) what.append(":").append(ReadBytes(entry.path()));
        entries[entry.path().string()] = what;
    }
    return entries;
}

struct HostilePath {
    const char *name;
    // Makes the path in the scratch folder and returns it.
    std::string (*make)(const ScratchDir &dir);
    bool unprivileged = false; // call as an unprivileged user
};

const std::vector<HostilePath> &Paths() {
    static const std::vector<HostilePath> paths = {
        {"directory",
         [](const ScratchDir &dir) {
             std::filesystem::create_directory(dir.File("folder.ini"));
             return dir.File("folder.ini");
         }},
        {"fifo",
         [](const ScratchDir &dir) {
             mkfifo(dir.File("fifo.ini").c_str(), 0666);
             return dir.File("fifo.ini");
         }},
        {"dev_zero", [](const ScratchDir &) { return std::string("/dev/zero"); }},
        {"missing_directory", [](const ScratchDir &dir) { return dir.File("no/such/s.ini"); }},
        {"missing_folder", [](const ScratchDir &dir) { return dir.File("missing/settings.ini"); }},
        {"dangling_symlink",
         [](const ScratchDir &dir) {
             symlink(dir.File("gone.ini").c_str(), dir.File("link.ini").c_str());
             return dir.File("link.ini");
         }},
        {"empty_path", [](const ScratchDir &) { return std::string(); }},
        {"path_of_5000_characters",
         [](const ScratchDir &dir) { return dir.Path() + "/" + std::string(5000, 'p'); }},
        {"unreadable_file",
         [](const ScratchDir &dir) {
             WriteBytes(dir.File("locked.ini"), "[System Setup]\r\nA = 1\r\n");
             chmod(dir.File("locked.ini").c_str(), 0);
             chmod(dir.Path().c_str(), 0755);
             return dir.File("locked.ini");
         },
         true},
    };
    return paths;
}

enum Export { kReadItem, kReadItems, kWriteItem, kWriteItems };
const char *const kExportNames[] = {"ReadIniItemData", "ReadIniData", "WriteIniItemData",
                                    "WriteIniData"};
const IniResult kHostileResult[] = {IniOpenFailed, IniOpenFailed, IniWriteFailed, IniOpenFailed};

// Calls one export on `path` and returns its result, or a code of its own when
// a reader stored or anything echoed.
int CallOnce(Export which, const std::string &path) {
    const HostLibrary &lib = Library();
    std::int32_t number = 7;
    IniItem item{"A", &number, IniInt};
    IniResult result = -1;
    std::string echo = CaptureStdout([&] {
        switch (which) {
        case kReadItem:
            result = lib.ReadIniItemData(path.c_str(), "A", &number, IniInt);
            break;
        case kReadItems:
            result = lib.ReadIniData(path.c_str(), &item, 1);
            break;
        case kWriteItem:
            result = lib.WriteIniItemData(path.c_str(), "A", &number, IniInt);
            break;
        case kWriteItems:
            result = lib.WriteIniData(path.c_str(), &item, 1);
            break;
        }
    });
    if (number != 7) return kStorageChanged;
    if (!echo.empty()) return kEchoed;
    return result;
}

class Hostile : public testing::TestWithParam<std::size_t> {};

TEST_P(Hostile, EveryExportRefusesPromptlyAndChangesNothing) {
    const HostilePath &hostile = Paths()[GetParam()];
    ScratchDir dir;
    const std::string path = hostile.make(dir);
    const auto before = Snapshot(dir.Path());
    for (Export which : {kReadItem, kReadItems, kWriteItem, kWriteItems}) {
        auto call = [&] { return CallOnce(which, path); };
        ChildOutcome outcome =
            hostile.unprivileged ? RunUnprivileged(call, kPrompt) : RunInChild(call, kPrompt);
        ASSERT_TRUE(outcome.exited) << kExportNames[which] << " killed by signal " << outcome.status
                                    << " (an alarm means it hung)";
        EXPECT_EQ(outcome.status, kHostileResult[which]) << kExportNames[which];
        EXPECT_EQ(Snapshot(dir.Path()), before) << kExportNames[which] << " changed something";
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, Hostile, testing::Range<std::size_t>(0, Paths().size()),
                         [](const testing::TestParamInfo<std::size_t> &info) {
                             return std::string(Paths()[info.param].name);
                         });

// A whole-file write that a file-size limit makes fail, then all four exports
// in turn on one settings file; returns their results and what the
// readers stored, as text.
std::string AllExports(const std::string &path) {
    const HostLibrary &lib = Library();
    std::int32_t speed = -2147483647 - 1;
    char name[] = "main";
    unsigned char fast = 2;
    // First, while the echo stream still works: a write that cannot be stored
    // leaves the file as it was, though the echo of its values goes out before.
    std::string big(900, 'v');
    IniItem bigItems[] = {{"A", big.data(), IniString}, {"B", big.data(), IniString}};
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limit = saved;
    limit.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string report = std::to_string(lib.WriteIniData(path.c_str(), bigItems, 2));
    setrlimit(RLIMIT_FSIZE, &saved);
    report += " " + Escaped(ReadBytes(path));

    IniItem written[] = {
        {"Speed", &speed, IniInt}, {"Name", name, IniString}, {"Fast", &fast, IniBool}};
    report += " " + std::to_string(lib.WriteIniData(path.c_str(), written, 3));

    char text[IniLineCapacity] = "untouched";
    report += " " + std::to_string(lib.ReadIniItemData(path.c_str(), "name", text, IniString));
    report += " " + std::string(text);

    std::int32_t number = 0, missing = 5;
    unsigned char flag = 9;
    IniItem read[] = {
        {"Fast", &flag, IniBool}, {"Nope", &missing, IniInt}, {"Speed", &number, IniInt}};
    report += " " + std::to_string(lib.ReadIniData(path.c_str(), read, 3));
    report +=
        " " + std::to_string(flag) + " " + std::to_string(missing) + " " + std::to_string(number);

    std::int32_t port = 8080;
    report += " " + std::to_string(lib.WriteIniItemData(path.c_str(), "Port", &port, IniInt));
    number = 0;
    report += " " + std::to_string(lib.ReadIniItemData(path.c_str(), "Port", &number, IniInt));
    report += " " + std::to_string(number);

    return report;
}

// Runs AllExports in a child whose standard output `spoil` has set up; gives
// the child's report and the settings file afterwards.
std::pair<std::string, std::string> RunAllExports(const ScratchDir &dir,
                                                  void (*spoil)(const ScratchDir &)) {
    const std::string path = dir.File("settings.ini");
    const std::string report = dir.File("report.txt");
    WriteBytes(path, "[System Setup]\r\nOld = 1\r\n");
    ChildOutcome outcome = RunInChild(
        [&] {
            std::signal(SIGPIPE, SIG_DFL);
            spoil(dir);
            std::string got = AllExports(path);
            // Only now may a file of ours take a free descriptor.
            WriteBytes(report, got);
            return 0;
        },
        kPrompt);
    if (!outcome.exited) return {"killed by signal " + std::to_string(outcome.status), ""};
    return {ReadBytes(report), ReadBytes(path)};
}

struct BrokenStream {
    const char *name;
    // Makes fd 1 unusable in the child.
    void (*spoil)(const ScratchDir &dir);
};

const std::vector<BrokenStream> &Streams() {
    static const std::vector<BrokenStream> streams = {
        {"closed", [](const ScratchDir &) { close(1); }},
        {"dev_full",
         [](const ScratchDir &) {
             int full = open("/dev/full", O_WRONLY);
             dup2(full, 1);
             close(full);
         }},
        {"broken_pipe",
         [](const ScratchDir &) {
             int ends[2];
             if (pipe(ends) != 0) return;
             dup2(ends[1], 1);
             close(ends[1]);
             close(ends[0]);
         }},
    };
    return streams;
}

class NoUsableStdout : public testing::TestWithParam<std::size_t> {};

TEST_P(NoUsableStdout, EveryExportBehavesAsWithOne) {
    ScratchDir dir;
    auto [want, wantFile] = RunAllExports(dir, [](const ScratchDir &d) {
        int sink = open(d.File("stdout.txt").c_str(), O_WRONLY | O_CREAT, 0600);
        dup2(sink, 1);
        close(sink);
    });
    auto [got, gotFile] = RunAllExports(dir, Streams()[GetParam()].spoil);
    EXPECT_EQ(got, want);
    EXPECT_EQ(Escaped(gotFile), Escaped(wantFile)) << "settings file differs";
}

INSTANTIATE_TEST_SUITE_P(Streams, NoUsableStdout, testing::Range<std::size_t>(0, Streams().size()),
                         [](const testing::TestParamInfo<std::size_t> &info) {
                             return std::string(Streams()[info.param].name);
                         });

} // namespace
} // namespace tessamere::test
