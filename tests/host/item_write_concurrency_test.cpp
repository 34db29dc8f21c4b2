// Single-item writes racing on one file, from threads and from processes, and
// a writer killed at any moment: no update is lost and no file is torn.
#include "../support/case_table.h"
#include "../support/host_library.h"
#include "../support/scratch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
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

TEST(ItemWriteConcurrency, ThreadsLoseNoUpdate) {
    constexpr int kThreads = 8, kWrites = 200;
    ScratchDir dir;
    const std::string path = dir.File("settings.ini");
    std::vector<int> failures(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] { failures[t] = WriteKeys(path, t, kWrites); });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
    ExpectAllKeys(path, kThreads, kWrites);
}

TEST(ItemWriteConcurrency, ProcessesLoseNoUpdate) {
    constexpr int kProcesses = 4, kWrites = 100;
    ScratchDir dir;
    const std::string path = dir.File("settings.ini");
    Library();
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        pid_t pid = fork();
        if (pid == 0) _exit(WriteKeys(path, p, kWrites) == 0 ? 0 : 1);
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = -1;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "a child process saw writes fail; status " << status;
    }
    ExpectAllKeys(path, kProcesses, kWrites);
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
