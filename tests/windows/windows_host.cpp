// A Windows host of Tessamere.dll: loads it as hosts do, then either runs the
// behaviour table through it, comparing results, stored values, echo and file
// bytes with what the table expects, or runs the differential rows through it
// (its single-item writes going to the platform's profile-string writer) and
// compares what the readers read back with the Linux library's report.
//   windows_host cases <behaviour.cases>
//   windows_host differential <linux report>
#include "../support/case_table.h"
#include "../support/differential.h"
#include "checks_win32.h"
#include "scratch_win32.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>

using namespace tessamere::test;

namespace {

// A write case of the table that the Windows build meets otherwise, and why.
struct OnWindows {
    const char *name;
    const char *reason;
};

// Writes that the table stores and the Windows build refuses (IniWriteFailed,
// the file as it was), as the system's writer would change another setting.
const OnWindows kRefusedOnWindows[] = {
    {"write-insert-before-end-of-file-mark",
     "the system's writer drops the 0x1A mark, so the text behind it would be read"},
    {"write-adds-section-before-end-of-file-mark",
     "the system's writer drops the 0x1A mark, so the text behind it would be read"},
    {"write-replace-in-later-section-of-same-name",
     "the system's writer puts the key in the first section of the name, ahead of its line in "
     "a later one, which a batch read that passes the new line still meets"},
};

std::string Trimmed(std::string_view text) {
    std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return "";
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

std::string Folded(std::string text) {
    for (char &c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
    return text;
}

// The file as the readers see it, without what the system's writer changes of
// its own: the spelling of keys (spaces around them, letter case) and of
// section headers (a header is "[name]"), spaces around values, empty lines,
// line ends (LF alone, or none at the end), and where a new key goes in its
// section. One line for `key`, the first, is given apart in `written`. What
// follows a 0x1A mark is kept whole.
std::vector<std::string> Settings(const std::string &bytes, const std::string &key,
                                  std::string &written) {
    std::vector<std::string> lines;
    const std::string wanted = Folded(Trimmed(key));
    written = "(none)";
    bool found = false;
    const std::size_t mark = bytes.find('\x1A');
    const std::string read = bytes.substr(0, mark);
    for (std::size_t at = 0; at < read.size();) {
        std::size_t feed = std::min(read.find('\n', at), read.size());
        std::string line = read.substr(at, feed - at);
        at = feed + 1;
        if (!line.empty() && line.back() == '\r' && feed < read.size()) line.pop_back();
        line = Trimmed(line.substr(0, line.find('\0')));
        if (line.empty()) continue;
        if (line[0] == '[') {
            std::string header(1, '[');
            header.append(Folded(Trimmed(line.substr(1, line.find(']') - 1)))).push_back(']');
            lines.push_back(std::move(header));
            continue;
        }
        std::size_t equals = line.find('=');
        std::string name = Folded(Trimmed(line.substr(0, equals)));
        std::string value = equals == std::string::npos ? line : Trimmed(line.substr(equals + 1));
        if (!found && name == wanted) {
            found = true;
            written = value;
        } else {
            name.push_back('=');
            lines.push_back(name.append(value));
        }
    }
    if (mark != std::string::npos) lines.push_back(bytes.substr(mark));
    return lines;
}

// Checks a single-item write that the table expects to store, on the file
// it left at `path`, in place of the table's own checks of result and bytes.
void CheckStoredOnWindows(const Case &c, const std::string &path,
                          std::vector<std::string> &faults) {
    const std::string refusal = "result " + std::to_string(IniWriteFailed) + ", expected 0";
    const bool refusedHere = std::erase(faults, refusal) > 0;
    std::erase_if(faults, [](const std::string &fault) {
        return fault.starts_with("file ") || fault.starts_with("no file");
    });
    std::optional<std::string> bytes = FileBytes(path);
    const std::string shown = bytes ? Escaped(*bytes) : "none";
    for (const OnWindows &refused : kRefusedOnWindows) {
        if (c.name != refused.name) continue;
        std::printf("%s (line %d): refused on Windows: %s\n", c.name.c_str(), c.line,
                    refused.reason);
        if (!refusedHere) faults.push_back("stored, expected IniWriteFailed on Windows");
        if (bytes != c.file) faults.push_back("refused, but the file is now " + shown);
        return;
    }
    if (refusedHere) faults.push_back(refusal);
    const std::string &key = *c.items.at(0).key;
    std::string got, expected;
    const bool same =
        bytes && Settings(*bytes, key, got) == Settings(c.after.value_or(""), key, expected);
    if (!same || got != expected) {
        faults.push_back("file " + shown + ", expected the settings of " +
                         Escaped(c.after.value_or("")));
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
        const std::string path = folder.File("settings.ini");
        std::vector<std::string> faults = RunCase(c, exports, path, capture);
        if (c.call == Call::Write && c.result == IniOk) CheckStoredOnWindows(c, path, faults);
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
    return WithExports([&](const Exports &exports) {
        return cases ? RunTable(exports, argv[2]) : RunDifferentialAgainst(exports, argv[2]);
    });
}
