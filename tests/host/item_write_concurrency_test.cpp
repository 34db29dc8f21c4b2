// Writers racing on one file, from threads and from processes, and a writer
// killed at any moment: no update is lost, the outcome is that of some serial
// order of the calls, and no file is torn.
#include "../support/case_table.h"
#include "../support/host_library.h"
#include "../support/scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tessamere::test {
namespace {

std::string KeyOf(int writer, int index) {
    // Appended piece by piece: g++ 12 at -O3 warns falsely on "W" + std::string.
    std::string key = "W";
    key.append(std::to_string(writer)).append("K").append(std::to_string(index));
    return key;
}

// Writes keys KeyOf(writer, 0..count-1), each with its index; gives the failures.
int WriteKeys(const std::string &path, int writer, int count) {
    int failures = 0;
    for (std::int32_t i = 0; i < count; ++i)
        failures +=
            Library().WriteIniItemData(path.c_str(), KeyOf(writer, i).c_str(), &i, IniInt) != IniOk;
    return failures;
}

// Every key of every writer is in the file with its value.
void ExpectAllKeys(const std::string &path, int writers, int count) {
    std::vector<std::int32_t> read(static_cast<std::size_t>(writers * count), -1);
    CaptureStdout([&] {
        for (int w = 0; w < writers; ++w)
            for (int i = 0; i < count; ++i)
                Library().ReadIniItemData(path.c_str(), KeyOf(w, i).c_str(),
                                          &read[static_cast<std::size_t>(w * count + i)], IniInt);
    });
    for (int w = 0; w < writers; ++w)
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(read[static_cast<std::size_t>(w * count + i)], i) << KeyOf(w, i);
}

// Races many writers at once, as threads or as processes.
enum class Racers { Threads, Processes };

// Runs `body` for 0..count-1 all at once, as threads or as forked processes
// (their echo to /dev/null); gives what each gave, a process 0 where it
// exited with 0.
std::vector<int> RunAtOnce(Racers racers, int count, const std::function<int(int)> &body) {
    std::vector<int> failures(static_cast<std::size_t>(count));
    if (racers == Racers::Threads) {
        CaptureStdout([&] {
            std::vector<std::thread> threads;
            for (int w = 0; w < count; ++w)
                threads.emplace_back([&, w] { failures[static_cast<std::size_t>(w)] = body(w); });
            for (std::thread &thread : threads)
                thread.join();
        });
        return failures;
    }
    Library();
    std::vector<pid_t> children;
    for (int w = 0; w < count; ++w) {
        std::fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 1);
            _exit(body(w) == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (std::size_t w = 0; w < children.size(); ++w) {
        int status = -1;
        waitpid(children[w], &status, 0);
        failures[w] = WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : status;
    }
    return failures;
}

// One whole-file writer stores generations 1..kGenerations in turn while item
// writers add their keys: in any serial order of the calls the file ends with
// the last generation, and each item writer's keys there are the ones it wrote
// after that, a run up to its last.
constexpr int kGenerations = 60, kItemWriters = 4, kKeys = 60;

std::string MixedKeyOf(int writer, int index) {
    std::string key = "T";
    key.append(std::to_string(writer)).append("K").append(std::to_string(index));
    return key;
}

int WriteGenerations(const std::string &path) {
    int failures = 0;
    for (std::int32_t g = 1; g <= kGenerations; ++g) {
        IniItem items[] = {{"Gen", &g, IniInt}};
        failures += Library().WriteIniData(path.c_str(), items, 1) != IniOk;
    }
    return failures;
}

int WriteMixedKeys(const std::string &path, int writer) {
    int failures = 0;
    for (std::int32_t i = 0; i < kKeys; ++i)
        failures += Library().WriteIniItemData(path.c_str(), MixedKeyOf(writer, i).c_str(), &i,
                                               IniInt) != IniOk;
    return failures;
}

void ExpectSerialOutcome(const std::string &path) {
    std::int32_t generation = -1;
    CaptureStdout([&] { Library().ReadIniItemData(path.c_str(), "Gen", &generation, IniInt); });
    EXPECT_EQ(generation, kGenerations) << "a whole-file write was undone";
    for (int w = 0; w < kItemWriters; ++w) {
        std::vector<bool> present;
        for (int i = 0; i < kKeys; ++i) {
            std::int32_t value = -1;
            CaptureStdout([&] {
                Library().ReadIniItemData(path.c_str(), MixedKeyOf(w, i).c_str(), &value, IniInt);
            });
            EXPECT_TRUE(value == -1 || value == i);
            present.push_back(value == i);
        }
        // Absent keys first, then present ones up to the last.
        auto first = std::find(present.begin(), present.end(), true);
        EXPECT_EQ(std::find(first, present.end(), false), present.end())
            << "writer " << w << " lost an update";
    }
}

// Item writers alone lose no update; item writers beside a whole-file writer
// give the outcome of some serial order of the calls. From threads and from
// processes.
TEST(ItemWriteConcurrency, RacingWritersGiveASerialOutcome) {
    struct Race {
        const char *name;
        Racers racers;
        int writers;
        std::function<int(const std::string &path, int writer)> body;
        std::function<void(const std::string &path)> check;
    };
    const Race races[] = {
        {"item writers in threads", Racers::Threads, 8,
         [](const std::string &path, int w) { return WriteKeys(path, w, 200); },
         [](const std::string &path) { ExpectAllKeys(path, 8, 200); }},
        {"item writers in processes", Racers::Processes, 4,
         [](const std::string &path, int w) { return WriteKeys(path, w, 100); },
         [](const std::string &path) { ExpectAllKeys(path, 4, 100); }},
        {"mixed writers in threads", Racers::Threads, kItemWriters + 1,
         [](const std::string &path, int w) {
             return w == kItemWriters ? WriteGenerations(path) : WriteMixedKeys(path, w);
         },
         ExpectSerialOutcome},
        {"mixed writers in processes", Racers::Processes, kItemWriters + 1,
         [](const std::string &path, int w) {
             return w == kItemWriters ? WriteGenerations(path) : WriteMixedKeys(path, w);
         },
         ExpectSerialOutcome},
    };
    for (const Race &race : races) {
        SCOPED_TRACE(race.name);
        ScratchDir dir;
        const std::string path = dir.File("settings.ini");
        const std::vector<int> failures =
            RunAtOnce(race.racers, race.writers, [&](int w) { return race.body(path, w); });
        EXPECT_EQ(failures, std::vector<int>(static_cast<std::size_t>(race.writers), 0))
            << "writes failed";
        race.check(path);
    }
}

const std::string kHead = "[System Setup]\r\nHead = 1\r\n";
const std::string kTail = "Pad = " + std::string(5000, 'p') + "\r\nTail = 2\r\n";

// The file as some complete write left it: the Count line holds a number.
bool Whole(const std::string &bytes) {
    if (bytes.size() < kHead.size() + kTail.size() || bytes.compare(0, kHead.size(), kHead) != 0 ||
        bytes.compare(bytes.size() - kTail.size(), kTail.size(), kTail) != 0)
        return false;
    std::string middle = bytes.substr(kHead.size(), bytes.size() - kHead.size() - kTail.size());
    const std::string label = "Count= ";
    if (middle.compare(0, label.size(), label) != 0 || !middle.ends_with("\r\n")) return false;
    std::string digits = middle.substr(label.size(), middle.size() - label.size() - 2);
    return !digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos;
}

TEST(ItemWriteConcurrency, KilledWriterLeavesAWholeFile) {
    ScratchDir dir;
    const std::string path = dir.File("settings.ini");
    Library();
    bool progressed = false;
    for (int round = 1; round <= 3; ++round) {
        WriteBytes(path, kHead + "Count= 0\r\n" + kTail);
        pid_t pid = fork();
        if (pid == 0) {
            for (std::int32_t n = 1;; ++n)
                Library().WriteIniItemData(path.c_str(), "Count", &n, IniInt);
        }
        // Readers meanwhile see only whole files. Read until the writer has
        // replaced the file a few times (bounded, so a slow machine still ends),
        // then kill it wherever it is.
        const auto stop = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int reads = 0;
        int changes = 0;
        bool torn = false;
        std::string last;
        while (!torn && changes < 3 * round && std::chrono::steady_clock::now() < stop) {
            std::string bytes = ReadBytes(path);
            torn = !Whole(bytes);
            EXPECT_FALSE(torn) << Escaped(bytes);
            if (bytes != last) ++changes;
            last = bytes;
            ++reads;
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        EXPECT_GT(reads, 0);
        std::string bytes = ReadBytes(path);
        EXPECT_TRUE(Whole(bytes)) << "round " << round;
        progressed = progressed || bytes.find("Count= 0\r\n") == std::string::npos;
    }
    EXPECT_TRUE(progressed) << "the writer was killed before any write";
}

} // namespace
} // namespace tessamere::test
