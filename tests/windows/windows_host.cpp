// A Windows host of Tessamere.dll: loads it as hosts do, then either runs the
// behaviour table through it, comparing results, stored values, echo and file
// bytes with what the table expects, or runs the differential rows through it
// (its single-item writes going to the platform's profile-string writer) and
// compares what the readers read back with the Linux library's report.
//   windows_host cases <behaviour.cases>
//   windows_host differential <linux report>
#include "../support/case_table.h"
#include "../support/differential.h"
#include "dll_exports.h"
#include "scratch_win32.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>

using namespace tessamere::test;

namespace {

// What of the table cannot hold on Windows, and why. The single-item write
// cases pin the bytes and the refusals of our own profile-string writer, which
// the Windows build replaces with the platform's; what the readers read back
// after its writes is compared by the differential test instead.
struct NotOnWindows {
    const char *fault; // how the faults it covers start
    bool (*covers)(const Case &c);
    const char *reason;
};

const NotOnWindows kNotOnWindows[] = {
    {"file ", [](const Case &c) { return c.call == Call::Write && c.result != IniBadArgument; },
     "WritePrivateProfileStringA stores the file in its own form (key=value without spaces, "
     "its own line ends and placement)"},
    {"result ", [](const Case &c) { return c.call == Call::Write && c.result == IniWriteFailed; },
     "a refusal of our own profile-string writer; WritePrivateProfileStringA stores what it is "
     "given"},
};

// Drops the faults of `c` that cannot hold on Windows, naming each with its reason.
void SetAsideNotOnWindows(const Case &c, std::vector<std::string> &faults) {
    for (const NotOnWindows &rule : kNotOnWindows) {
        if (!rule.covers(c)) continue;
        std::erase_if(faults, [&](const std::string &fault) {
            if (!fault.starts_with(rule.fault)) return false;
            std::printf("%s (line %d): not on Windows: %s\n", c.name.c_str(), c.line, rule.reason);
            return true;
        });
    }
}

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
        SetAsideNotOnWindows(c, faults);
        if (!textMode) faults.push_back("echo line feed reached stdout without its CR");
        for (const std::string &fault : faults)
            std::fprintf(stderr, "%s (line %d): %s\n", c.name.c_str(), c.line, fault.c_str());
        failed += !faults.empty();
    }
    std::printf("%zu cases, %d failed\n", cases.size(), failed);
    return failed == 0 ? 0 : 1;
}

int RunDifferentialAgainst(const Exports &exports, const char *linuxReport) {
    std::ifstream in(linuxReport, std::ios::binary);
    if (!in) throw std::runtime_error(std::string("cannot read ") + linuxReport);
    DifferentialReport ours =
        ParseReport({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
    ScratchFolder folder;
    bool textMode = true;
    DifferentialReport theirs;
    // The readers' echo is of no interest here; keep it off the test log.
    CaptureEcho([&] { theirs = RunDifferential(exports, folder.File("settings.ini")); }, textMode);
    std::map<std::string, std::vector<std::string>> explained;
    std::vector<std::string> faults = CompareReports(ours, theirs, explained);
    std::size_t expected = 0;
    for (const auto &[reason, lines] : explained) {
        std::printf("expected difference: %s\n", reason.c_str());
        for (const std::string &line : lines)
            std::printf("    %s\n", line.c_str());
        expected += lines.size();
    }
    for (const std::string &fault : faults)
        std::fprintf(stderr, "%s\n", fault.c_str());
    std::printf("%zu readings compared, %zu expected differences, %zu faults\n", theirs.size(),
                expected, faults.size());
    return faults.empty() && !theirs.empty() ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
    const bool cases = argc == 3 && std::strcmp(argv[1], "cases") == 0;
    const bool differential = argc == 3 && std::strcmp(argv[1], "differential") == 0;
    if (!cases && !differential) {
        std::fprintf(stderr, "usage: windows_host cases <behaviour.cases>\n"
                             "       windows_host differential <linux report>\n");
        return 2;
    }
    try {
        Exports exports{};
        std::string fault;
        if (!LoadExports(exports, fault)) {
            std::fprintf(stderr, "%s\n", fault.c_str());
            return 1;
        }
        return cases ? RunTable(exports, argv[2]) : RunDifferentialAgainst(exports, argv[2]);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
}
