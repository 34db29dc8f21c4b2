// Host threads calling the readers and the whole-file writer at once, each on
// its own file, all get correct results (the suite runs under ThreadSanitizer too).
#include "../support/host_library.h"
#include "../support/scratch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tessamere::test {
namespace {

TEST(Threads, ReadersAndWholeFileWriterOnDifferentFiles) {
    ScratchDir dir;
    const HostLibrary &lib = Library();
    constexpr int kThreads = 8;
    constexpr int kRounds = 50;
    std::atomic<int> faults{0};
    // The echo of all threads goes to one stream; keep it off the test log.
    std::fflush(stdout);
    int saved = dup(1);
    int sink = open("/dev/null", O_WRONLY);
    dup2(sink, 1);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const std::string path = dir.File("thread" + std::to_string(t) + ".ini");
            for (int round = 0; round < kRounds; ++round) {
                std::int32_t number = t * 1000 + round;
                std::string text = "value-" + std::to_string(number);
                unsigned char flag = round % 2;
                IniItem items[] = {{"Number", &number, IniInt},
                                   {"Text", text.data(), IniString},
                                   {"Flag", &flag, IniBool}};
                if (lib.WriteIniData(path.c_str(), items, 3) != IniOk) ++faults;
                std::int32_t readNumber = -1;
                if (lib.ReadIniItemData(path.c_str(), "Number", &readNumber, IniInt) != IniOk ||
                    readNumber != number)
                    ++faults;
                char readText[IniLineCapacity] = "";
                unsigned char readFlag = 9;
                IniItem wanted[] = {{"Flag", &readFlag, IniBool}, {"Text", readText, IniString}};
                if (lib.ReadIniData(path.c_str(), wanted, 2) != IniOk || readFlag != flag ||
                    text != readText)
                    ++faults;
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(sink);
    EXPECT_EQ(faults.load(), 0);
}

} // namespace
} // namespace tessamere::test
