// One full scan of a settings file, key absent, by the floor, by one of the
// library's readers or by the item writer storing it, the library loaded as a host loads it; prints
// the process's peak resident memory in KiB.
#include "floors.h"
#include "inputs.h"
#include "support/host_library.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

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
        std::fprintf(stderr, "usage: %s floor|ReadIniItemData|ReadIniData|WriteIniItemData FILE\n",
                     argv[0]);
        return 2;
    }
    // The result goes where standard output went; the echo goes to /dev/null.
    std::FILE *result = fdopen(dup(STDOUT_FILENO), "w");
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (!result || null < 0 || dup2(null, STDOUT_FILENO) < 0) return 1;
    close(null);
    // Every mode loads the library, so that they differ by the scan alone.
    const tessamere::test::HostLibrary &library = tessamere::test::Library();
    std::string mode = argv[1];
    const char *path = argv[2];
    std::int32_t value = 0;
    if (mode == "floor") {
        if (bench::ScanFloor(path) < 0) return 1;
    } else if (mode == "ReadIniItemData") {
        if (library.ReadIniItemData(path, bench::kAbsentKey, &value, IniInt) != IniOk) return 1;
    } else if (mode == "ReadIniData") {
        // A missing first item is searched twice through the whole file.
        const IniItem item = {bench::kAbsentKey, &value, IniInt};
        if (library.ReadIniData(path, &item, 1) != IniOk) return 1;
    } else if (mode == "WriteIniItemData") {
        if (library.WriteIniItemData(path, bench::kAbsentKey, &value, IniInt) != IniOk) return 1;
    } else {
        return 2;
    }
    std::fprintf(result, "%ld\n", PeakKib());
    return std::fclose(result) == 0 ? 0 : 1;
}
