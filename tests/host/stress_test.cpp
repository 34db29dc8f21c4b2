// 16 threads and 4 processes on one settings file, each writing its own key
// with single-item writes between reads of both readers, a fixed number of
// rounds each: every write takes effect and stays (no update lost), and no
// read misses a key that stands in the file throughout.
#include "../support/host_library.h"
#include "../support/scratch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tessamere::test {
namespace {

constexpr int kThreads = 16;
constexpr int kProcesses = 4;
constexpr int kRounds = 25;
constexpr int kStable = 6; // keys present from start to end
constexpr std::int32_t kStableBase = 1000;

std::string StableKey(int i) {
    return "Stable" + std::to_string(i);
}

std::string WorkerKey(int worker) {
    return "Worker" + std::to_string(worker);
}

// One worker's rounds; returns how many rules it saw broken.
int Work(const std::string &path, int worker) {
    const HostLibrary &lib = Library();
    const std::string own = WorkerKey(worker);
    int faults = 0;
    for (std::int32_t round = 1; round <= kRounds; ++round) {
        if (lib.WriteIniItemData(path.c_str(), own.c_str(), &round, IniInt) != IniOk) ++faults;

        std::int32_t mine = -1;
        if (lib.ReadIniItemData(path.c_str(), own.c_str(), &mine, IniInt) != IniOk || mine != round)
            ++faults;

        int pick = (worker + round) % kStable;
        std::int32_t stable = -1;
        lib.ReadIniItemData(path.c_str(), StableKey(pick).c_str(), &stable, IniInt);
        if (stable != kStableBase + pick) ++faults;

        std::vector<std::string> keys;
        std::vector<std::int32_t> values(kStable + 1, -1);
        std::vector<IniItem> items;
        for (int i = 0; i < kStable; ++i)
            keys.push_back(StableKey(i));
        keys.push_back(own);
        for (int i = 0; i <= kStable; ++i)
            items.push_back({keys[i].c_str(), &values[i], IniInt});
        if (lib.ReadIniData(path.c_str(), items.data(), kStable + 1) != IniOk) ++faults;
        for (int i = 0; i < kStable; ++i)
            if (values[i] != kStableBase + i) ++faults;
        if (values[kStable] != round) ++faults;
    }
    return faults;
}

TEST(Stress, ThreadsAndProcessesMixReadsAndSingleItemWritesOnOneFile) {
    ScratchDir dir;
    const std::string path = dir.File("settings.ini");
    const HostLibrary &lib = Library();
    std::vector<std::int32_t> stable(kStable);
    std::vector<std::string> stableKeys;
    std::vector<IniItem> items;
    for (int i = 0; i < kStable; ++i) {
        stable[i] = kStableBase + i;
        stableKeys.push_back(StableKey(i));
    }
    for (int i = 0; i < kStable; ++i)
        items.push_back({stableKeys[i].c_str(), &stable[i], IniInt});

    // The echo of every worker goes to one stream; keep it off the test log.
    std::fflush(stdout);
    int saved = dup(1);
    int sink = open("/dev/null", O_WRONLY);
    dup2(sink, 1);
    close(sink);
    ASSERT_EQ(lib.WriteIniData(path.c_str(), items.data(), kStable), IniOk);

    // The processes start before any thread exists and wait at a gate.
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        pid_t pid = fork();
        if (pid == 0) {
            alarm(120);
            close(gate[1]);
            char byte;
            while (read(gate[0], &byte, 1) > 0) {
            }
            int faults = Work(path, kThreads + p);
            std::fflush(stdout);
            _exit(faults > 255 ? 255 : faults);
        }
        children.push_back(pid);
    }
    close(gate[0]);
    std::atomic<int> faults{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] { faults += Work(path, t); });
    close(gate[1]); // opens the gate
    for (std::thread &thread : threads)
        thread.join();
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "a worker process died";
        faults += WEXITSTATUS(status);
    }
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    EXPECT_EQ(faults.load(), 0);

    // Every worker's last write stands, and so does every stable key.
    for (int worker = 0; worker < kThreads + kProcesses; ++worker) {
        std::int32_t value = -1;
        CaptureStdout(
            [&] { lib.ReadIniItemData(path.c_str(), WorkerKey(worker).c_str(), &value, IniInt); });
        EXPECT_EQ(value, kRounds) << WorkerKey(worker);
    }
    for (int i = 0; i < kStable; ++i) {
        std::int32_t value = -1;
        CaptureStdout(
            [&] { lib.ReadIniItemData(path.c_str(), StableKey(i).c_str(), &value, IniInt); });
        EXPECT_EQ(value, kStableBase + i) << StableKey(i);
    }
    // No temporary file is left beside it.
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir.Path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"settings.ini"});
}

} // namespace
} // namespace tessamere::test
