// One call of the library on a settings file, in a process of its own, the
// library loaded as a host loads it; prints how far the call raised the
// process's peak resident memory above what it held just before, in KiB. The
// peak is reset after the call's inputs are made, so they do not count.
//
//   tessamere_peak_call floor|ReadIniItemData|ReadIniData|WriteIniItemData|WriteIniData FILE
//
// The readers look for a key the file lacks (the batch read's missing first
// item is searched twice through the whole file); WriteIniItemData adds that
// key; WriteIniData writes the file's own lines again, as strings.
#include "floors.h"
#include "inputs.h"
#include "support/host_library.h"
#include "support/resident_memory.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <string>
#include <unistd.h>
#include <vector>

using tessamere::test::ResetPeak;
using tessamere::test::StatusKib;

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s MODE FILE\n", argv[0]);
        return 2;
    }
    // The result goes where standard output went; the echo goes to /dev/null.
    std::FILE *result = fdopen(dup(STDOUT_FILENO), "w");
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (!result || null < 0 || dup2(null, STDOUT_FILENO) < 0) return 1;
    close(null);
    // Every mode loads the library, so that they differ by the call alone.
    const tessamere::test::HostLibrary &library = tessamere::test::Library();
    std::string mode = argv[1];
    const char *path = argv[2];
    std::int32_t value = 0;
    std::string text;
    std::vector<IniItem> items;
    if (mode == "WriteIniData") {
        std::FILE *in = std::fopen(path, "rb");
        if (!in) return 1;
        char block[1 << 16];
        for (std::size_t got; (got = std::fread(block, 1, sizeof block, in)) > 0;)
            text.append(block, got);
        std::fclose(in);
        items = bench::ItemsOf(text);
    }
    // The heap the set-up freed goes back to the system first: a call that
    // took those pages again would otherwise grow the process by nothing.
    malloc_trim(0);
    if (!ResetPeak()) return 1;
    long before = StatusKib("VmRSS:");
    IniResult outcome = IniOk;
    if (mode == "floor") {
        if (bench::ScanFloor(path) < 0) return 1;
    } else if (mode == "ReadIniItemData") {
        outcome = library.ReadIniItemData(path, bench::kAbsentKey, &value, IniInt);
    } else if (mode == "ReadIniData") {
        const IniItem item = {bench::kAbsentKey, &value, IniInt};
        outcome = library.ReadIniData(path, &item, 1);
    } else if (mode == "WriteIniItemData") {
        value = 4711;
        outcome = library.WriteIniItemData(path, bench::kAbsentKey, &value, IniInt);
    } else if (mode == "WriteIniData") {
        outcome = library.WriteIniData(path, items.data(), static_cast<std::int32_t>(items.size()));
    } else {
        return 2;
    }
    if (outcome != IniOk) return 1;
    std::fprintf(result, "%ld\n", StatusKib("VmHWM:") - before);
    return std::fclose(result) == 0 ? 0 : 1;
}
