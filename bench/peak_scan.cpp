// One full scan of a settings file, key absent, by the floor or by the library
// loaded as a host loads it; prints the process's peak resident memory in KiB.
#include "floors.h"
#include "inputs.h"
#include "support/host_library.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

long PeakKib() {
    std::FILE *status = std::fopen("/proc/self/status", "r");
    if (!status) return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::atol(line + 6);
    std::fclose(status);
    return kib;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s floor|tessamere FILE\n", argv[0]);
        return 2;
    }
    // Both modes load the library, so that they differ by the scan alone.
    const tessamere::test::HostLibrary &library = tessamere::test::Library();
    if (std::strcmp(argv[1], "floor") == 0) {
        if (bench::ScanFloor(argv[2]) < 0) return 1;
    } else {
        std::int32_t value = 0;
        if (library.ReadIniItemData(argv[2], bench::kAbsentKey, &value, IniInt) != IniOk) return 1;
    }
    std::printf("%ld\n", PeakKib());
    return 0;
}
