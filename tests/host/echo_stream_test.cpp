// The echo shares the host's standard output: it keeps order with the host's
// own output, each of its lines reaches the output as it is written, an
// open batch prefix still reaches the console at unload or exit, and a full
// standard output file does not end the host.
#include "../support/child_process.h"
#include "../support/host_library.h"
#include "../support/scratch.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace tessamere::test {
namespace {

struct OpenPrefix {
    std::string path;
    std::int32_t value = 0;
    IniResult Run(const HostLibrary &lib) {
        IniItem item{"A", &value, 7};
        return lib.ReadIniData(path.c_str(), &item, 1);
    }
};

// The host's text still in the stream comes first, its later text after.
TEST(EchoStream, InOrderWithHostOutput) {
    ScratchDir dir;
    WriteBytes(dir.File("s.ini"), "A = 1\r\n");
    std::string path = dir.File("s.ini");
    std::int32_t values[] = {1, 2, 3};
    const IniItem items[] = {
        {"A", &values[0], IniInt}, {"B", &values[1], IniInt}, {"C", &values[2], IniInt}};
    const struct {
        const char *call;
        std::function<void()> run;
        const char *echo;
    } kCalls[] = {
        {"single read", [&] { Library().ReadIniItemData(path.c_str(), "A", &values[0], IniInt); },
         "1\n"},
        {"whole-file write", [&] { Library().WriteIniData(dir.File("w.ini").c_str(), items, 3); },
         "1\n2\n3\n"},
    };
    for (const auto &c : kCalls) {
        std::string out = PipedOutput([&] {
            std::setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
            std::printf("host before\n");
            c.run();
            std::printf("host after\n");
            return 0;
        });
        EXPECT_EQ(out, std::string("host before\n") + c.echo + "host after\n") << c.call;
    }
}

// A host that leaves by _exit, flushing nothing, still has every echo line of
// the calls before it: each is flushed as it ends. Each call runs in a child
// of its own, so that its last line is the one at stake.
TEST(EchoStream, EveryLineReachesOutputBeforeExit) {
    ScratchDir dir;
    const std::string path = dir.File("s.ini");
    WriteBytes(path, "A = 1\r\nB = two\r\n");
    const std::string written = dir.File("w.ini");
    std::int32_t number = 0;
    char text[IniLineCapacity];
    const IniItem found[] = {{"A", &number, IniInt}, {"B", text, IniString}};
    const IniItem missing[] = {{"A", &number, IniInt}, {"C", &number, IniInt}};
    // More lines than a call writes before it takes the stream and the mask.
    std::string many;
    std::string manyEcho;
    std::vector<std::int32_t> manyValues(40);
    std::vector<std::string> manyKeys;
    for (int i = 0; i < 40; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "K%d = %d\r\n", i, i);
        many += line;
        std::snprintf(line, sizeof line, "%d: K%d = %d\n", i, i, i);
        manyEcho += line;
        std::snprintf(line, sizeof line, "K%d", i);
        manyKeys.emplace_back(line);
    }
    const std::string manyPath = dir.File("many.ini");
    WriteBytes(manyPath, many);
    std::vector<IniItem> manyItems;
    for (int i = 0; i < 40; ++i)
        manyItems.push_back({manyKeys[i].c_str(), &manyValues[i], IniInt});
    std::int32_t five = 5;
    char two[] = "two";
    const IniItem values[] = {{"A", &five, IniInt}, {"B", two, IniString}};
    const struct {
        const char *call;
        std::function<void(const HostLibrary &)> run;
        const char *echo;
    } kCalls[] = {
        {"single read", [&](auto &lib) { lib.ReadIniItemData(path.c_str(), "B", text, IniString); },
         "two\n"},
        {"batch read", [&](auto &lib) { lib.ReadIniData(path.c_str(), found, 2); },
         "0: A = 1\n1: B = two\n"},
        {"batch read, key missing", [&](auto &lib) { lib.ReadIniData(path.c_str(), missing, 2); },
         "0: A = 1\n1: C = Can't find this keyline\n1: C = Can't find this keyline\n"},
        {"batch read, many keys",
         [&](auto &lib) { lib.ReadIniData(manyPath.c_str(), manyItems.data(), 40); },
         manyEcho.c_str()},
        {"whole-file write", [&](auto &lib) { lib.WriteIniData(written.c_str(), values, 2); },
         "5\ntwo\n"},
    };
    for (const auto &c : kCalls) {
        std::string out = PipedOutput([&] {
            // A pipe's stream holds its text until flushed, whatever it was in this process.
            std::setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
            c.run(Library());
            _exit(0);
            return 0;
        });
        EXPECT_EQ(out, c.echo) << c.call;
    }
}

TEST(EchoStream, OpenPrefixReachesOutputAtUnload) {
    ScratchDir dir;
    WriteBytes(dir.File("s.ini"), "A = 1\r\n");
    OpenPrefix prefix{dir.File("s.ini")};
    // A copy of its own, so that this load is the only one and dlclose unloads it.
    const std::string copy = dir.File("libTessamere-copy.so");
    WriteBytes(copy, ReadBytes(LibraryPath()));
    std::string out = PipedOutput([&] {
        void *handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle || dlopen(copy.c_str(), RTLD_NOW | RTLD_NOLOAD) != handle) return 3;
        dlclose(handle);
        void *symbol = dlsym(handle, "ReadIniData");
        HostLibrary lib{};
        std::memcpy(&lib.ReadIniData, &symbol, sizeof symbol);
        prefix.Run(lib);
        dlclose(handle);
        if (dlopen(copy.c_str(), RTLD_NOW | RTLD_NOLOAD)) return 4;
        // The stream's buffer must be empty by now: leave without flushing it.
        _exit(0);
    });
    EXPECT_EQ(out, "0: A = ");
}

TEST(EchoStream, OpenPrefixReachesOutputAtExit) {
    ScratchDir dir;
    WriteBytes(dir.File("s.ini"), "A = 1\r\n");
    OpenPrefix prefix{dir.File("s.ini")};
    std::string out = PipedOutput([&] {
        prefix.Run(Library());
        std::exit(0);
        return 0;
    });
    EXPECT_EQ(out, "0: A = ");
}

// Standard output a file at or just short of the file-size limit, SIGXFSZ at
// its default (which ends a process): the echo fails and ends, the host
// lives, the call gives IniOk, no signal is left pending and the thread's
// signal mask is what it was.
TEST(EchoStream, FileSizeLimitOnStdoutNeitherKillsNorLeavesASignal) {
    constexpr rlim_t kLimit = 64;
    ScratchDir dir;
    const std::string path = dir.File("s.ini");
    WriteBytes(path, "A = 1\r\nB = two\r\n");
    std::int32_t number = 0;
    char text[IniLineCapacity];
    const IniItem items[] = {{"A", &number, IniInt}, {"B", text, IniString}};
    const struct {
        const char *call;
        std::function<IniResult(const HostLibrary &)> run;
    } kCalls[] = {
        {"single read",
         [&](auto &lib) { return lib.ReadIniItemData(path.c_str(), "B", text, IniString); }},
        {"batch read", [&](auto &lib) { return lib.ReadIniData(path.c_str(), items, 2); }},
        // Its file stays under the limit.
        {"whole-file write",
         [&](auto &lib) { return lib.WriteIniData(dir.File("w.ini").c_str(), items, 2); }},
    };
    for (const auto &c : kCalls) {
        for (rlim_t before : {kLimit, kLimit - 1}) {
            SCOPED_TRACE(std::string(c.call) + ", " + std::to_string(kLimit - before) +
                         " byte(s) left");
            const std::string out = dir.File("out.txt");
            WriteBytes(out, std::string(before, 'x'));
            ChildOutcome outcome = RunInChild([&] {
                std::signal(SIGXFSZ, SIG_DFL);
                int sink = open(out.c_str(), O_WRONLY | O_APPEND);
                if (sink < 0 || dup2(sink, STDOUT_FILENO) < 0) return 90;
                close(sink);
                rlimit limit{kLimit, kLimit};
                if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 91;
                sigset_t mask;
                pthread_sigmask(SIG_BLOCK, nullptr, &mask);
                const bool heldBefore = sigismember(&mask, SIGXFSZ) || sigismember(&mask, SIGPIPE);
                IniResult result = c.run(Library());
                sigset_t pending;
                sigpending(&pending);
                if (sigismember(&pending, SIGXFSZ) == 1) return 92;
                pthread_sigmask(SIG_BLOCK, nullptr, &mask);
                if (heldBefore || sigismember(&mask, SIGXFSZ) || sigismember(&mask, SIGPIPE))
                    return 93;
                return result;
            });
            ASSERT_TRUE(outcome.exited) << "killed by signal " << outcome.status;
            EXPECT_EQ(outcome.status, IniOk);
            EXPECT_EQ(ReadBytes(out).size(), kLimit);
        }
    }
}

} // namespace
} // namespace tessamere::test
