// The echo shares the host's standard output: it keeps order with the host's
// own output, and an open batch prefix still reaches the console at unload
// or exit.
#include "../support/child_process.h"
#include "../support/host_library.h"
#include "../support/scratch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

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

TEST(EchoStream, InOrderWithHostOutput) {
    ScratchDir dir;
    WriteBytes(dir.File("s.ini"), "A = 1\r\n");
    std::string path = dir.File("s.ini");
    std::string out = PipedOutput([&] {
        std::printf("host before\n");
        std::int32_t value = 0;
        Library().ReadIniItemData(path.c_str(), "A", &value, IniInt);
        std::printf("host after\n");
        return 0;
    });
    EXPECT_EQ(out, "host before\n1\nhost after\n");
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

} // namespace
} // namespace tessamere::test
