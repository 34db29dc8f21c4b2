// A Windows host of Tessamere.dll: loads it as hosts do and runs the
// behaviour table through it, comparing results, stored values, echo and file
// bytes with what the table expects.
//   windows_host <behaviour.cases>
#include "../support/case_table.h"
#include "dll_exports.h"
#include "scratch_win32.h"

#include <cstdio>
#include <exception>

using namespace tessamere::test;

namespace {

int RunTable(const Exports &exports, const char *table) {
    std::vector<Case> cases = LoadCases(table);
    ScratchFolder folder;
    int failed = 0;
    for (const Case &c : cases) {
        bool textMode = true;
        auto capture = [&](const std::function<void()> &body) {
            return CaptureEcho(body, textMode);
        };
        std::vector<std::string> faults = RunCase(c, exports, folder.File("settings.ini"), capture);
        if (!textMode) faults.push_back("echo line feed reached stdout without its CR");
        for (const std::string &fault : faults)
            std::fprintf(stderr, "%s (line %d): %s\n", c.name.c_str(), c.line, fault.c_str());
        failed += !faults.empty();
    }
    std::printf("%zu cases, %d failed\n", cases.size(), failed);
    return failed == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: windows_host <behaviour.cases>\n");
        return 2;
    }
    try {
        Exports exports{};
        std::string fault;
        if (!LoadExports(exports, fault)) {
            std::fprintf(stderr, "%s\n", fault.c_str());
            return 1;
        }
        return RunTable(exports, argv[1]);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
}
