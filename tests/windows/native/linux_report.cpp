// Runs the differential rows through the Linux library and writes the report
// that the Windows host compares its own run with.
//   linux_report <report file>
#include "../../support/differential.h"
#include "../../support/host_library.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace tessamere::test;

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: linux_report <report file>\n");
        return 2;
    }
    std::filesystem::path folder = std::filesystem::path(argv[1]).parent_path() / "linux-run";
    std::filesystem::create_directories(folder);
    // The readers' echo is of no interest here; keep it off the test log.
    if (!std::freopen("/dev/null", "w", stdout)) return 2;
    std::string report =
        FormatReport(RunDifferential(Library(), (folder / "settings.ini").string()));
    std::filesystem::remove_all(folder);
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << report;
    return out ? 0 : 1;
}
