/*
 * Plays each row of writes on a fresh copy of each starting file, reads the keys back through the
 * single-item and the batch reader, and notes the outcomes under names built from file, row and
 * step. The corpus, the rows and the expected differences are tables built once, on first use. A
 * report goes to text and back through FormatReport and ParseReport, so that runs of two platforms
 * can meet in one process. CompareReports then sorts their differences into explained ones and
 * faults, and also checks each report against itself.
 */
#include "differential.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>

namespace tessamere::test {

namespace {

// One file of the corpus. Its name becomes the first part of the report names and is what
// Expected::file is matched against, so it must be unique and hold no slash.
struct StartingFile {
    const char *name;
    std::optional<std::string> bytes; // empty: no file
    std::vector<std::string> keys;    // read back besides the written ones
};

// Writes done in order on the same file, so a later one meets what an earlier one left. The name
// is the second part of the report names and must hold no slash either.
struct WriteRow {
    const char *name;
    std::vector<CaseItem> writes;
    std::vector<std::string> keys = {}; // read back besides the written ones
};

// A difference we expect, with its reason: the report names for starting
// file `file` and row `row` (any when empty) whose part after them starts
// with `what`. The file bytes are not compared, only whether a row changed
// the file: ours keeps every other byte of the file, the platform's writer
// stores it in its own form (spacing, empty lines, line ends).
struct Expected {
    const char *file;
    const char *row;
    const char *what;
    const char *reason;
};

// The keys listed with a file are looked up after every row, which shows whether a write disturbed
// a neighbouring setting: after one-int has written Port to plain, Name is read as well.
const std::vector<StartingFile> &Corpus() {
    // A text with a NUL needs its length passed, as a plain literal would end there. For nul-first
    // that is 16 bytes of header line, the NUL and two lines of 10, together 37.
    static const std::vector<StartingFile> corpus = {
        {"missing", std::nullopt, {}},
        {"header-only", "[System Setup]\r\n", {}},
        {"plain", "[System Setup]\r\nPort = 5\r\nName = box\r\n", {"Port", "Name"}},
        {"comments",
         "; settings of the box\r\n[System Setup]\r\n; the port\r\nPort = 5\r\n",
         {"Port"}},
        {"several-sections",
         "[Before]\r\nMode = a\r\n[System Setup]\r\nPort = 5\r\n[After]\r\nSize = 9\r\n",
         {"Mode", "Port", "Size"}},
        {"key-in-earlier-section",
         "[Before]\r\nPort = 1\r\n[System Setup]\r\nPort = 5\r\n",
         {"Port"}},
        {"key-in-later-section",
         "[System Setup]\r\nName = box\r\n[After]\r\nPort = 1\r\n",
         {"Name", "Port"}},
        {"no-system-setup", "[Other]\r\nMode = a\r\n", {"Mode"}},
        {"lf-only", "[System Setup]\nPort = 5\nName = box\n", {"Port", "Name"}},
        {"blank-lines",
         "\r\n[System Setup]\r\n\r\nPort = 5\r\n\r\n\r\nName = box\r\n\r\n",
         {"Port", "Name"}},
        {"spaced-and-cased",
         "[system setup]\r\n  PORT=5  \r\nname   =   box\r\n",
         {"Port", "Name"}},
        {"no-final-line-end", "[System Setup]\r\nPort = 5", {"Port"}},
        // Files of which the platform's writer would change another setting.
        {"tab-after-true", "[System Setup]\r\nFlag = true\t\r\nPort = 5\r\n", {"Flag", "Port"}},
        {"cr-in-value", "[System Setup]\r\nName = abc\r\r\nPort = 5\r\n", {"Name", "Port"}},
        {"mark-tail",
         "[System Setup]\r\nPort = 5\r\n\x1A"
         "Mode = a\r\n",
         {"Port", "Mode"}},
        {"header-with-comment", "[System Setup] ; see [docs]\r\nPort = 5\r\n", {"Port"}},
        {"utf8-bom", "\xEF\xBB\xBF[System Setup]\r\nMode = caf\xC3\xA9\r\n", {"Mode"}},
        {"utf16-mark", "\xFF\xFE[System Setup]\r\nPort = 5\r\n", {"Port"}},
        {"overlong-line",
         "[System Setup]\r\nLong = " + std::string(1100, 'x') + "\r\nPort = 5\r\n",
         {"Long", "Port"}},
        {"nul-first",
         std::string("[System Setup]\r\n\0Mode = a\r\nPort = 5\r\n", 37),
         {"Mode", "Port", ""}},
        {"empty-keys", "[System Setup]\r\n= 5\r\n=\r\nPort = 5\r\n", {"", "Port"}},
        {"leading-tab", "[System Setup]\r\n\tMode = a\r\nPort = 5\r\n", {"Mode", "Port"}},
        {"tab-before-value", "[System Setup]\r\nMode =\ta\r\nPort = 5\r\n", {"Mode", "Port"}},
        {"vt-in-value", "[System Setup]\r\nMode = \va\r\nPort = 5\r\n", {"Mode", "Port"}},
        {"ff-in-value", "[System Setup]\r\nMode = \fa\r\nPort = 5\r\n", {"Mode", "Port"}},
        // Files of which the platform's writer changes what the readers never read.
        {"nul-in-value",
         std::string("[System Setup]\r\nMode = a\0b\r\nPort = 5\r\n", 39),
         {"Mode", "Port"}},
        {"spaced-header", "[ system setup ]\r\nPort = 5\r\n", {"Port"}},
    };
    return corpus;
}

// The last row also reads back Po and B, the keys that would turn up if a refused text got
// through: a stored line starting Po=rt would read as key Po, and the line feed in Name's value
// would start a line B=2. Each write must have a key, since RunDifferential uses it without a
// test.
const std::vector<WriteRow> &Rows() {
    static const std::vector<WriteRow> rows = {
        {"one-int", {{"Port", IniInt, "7"}}},
        {"overwrite-twice",
         {{"Port", IniInt, "7"}, {"Port", IniInt, "-8"}, {"Name", IniString, "new box"}}},
        {"three-types",
         {{"Flag", IniBool, "1"},
          {"Other", IniBool, "2"},
          {"Count", IniInt, "-2147483648"},
          {"Empty", IniString, ""}}},
        {"text-with-equals-and-spaces",
         {{"New Key", IniString, "a = b"}, {"Name", IniString, "  padded  "}}},
        // What ours refuses: texts that would break the line format.
        {"line-breaking-texts",
         {{"Po=rt", IniInt, "5"}, {"Name", IniString, "a\nB=2"}, {"[Mode", IniInt, "3"}},
         {"Po", "B"}},
    };
    return rows;
}

// The entries leave the last part of the name empty, so each covers every difference of its file,
// or of one row where a row is given. CompareReports tells entries apart by their addresses, which
// hold because the list is built once and not changed afterwards.
const std::vector<Expected> &ExpectedDifferences() {
    static const std::vector<Expected> expected = {
        {"tab-after-true", "", "",
         "theirs refuses (IniWriteFailed, the file as it was): the platform's writer trims the "
         "tab after true, so Flag would read as true"},
        {"cr-in-value", "", "",
         "theirs refuses (IniWriteFailed, the file as it was): the platform's writer drops the "
         "CR at the end of abc"},
        {"mark-tail", "", "",
         "theirs refuses (IniWriteFailed, the file as it was): the platform's writer drops the "
         "0x1A mark, so Mode would be read"},
        {"header-with-comment", "", "",
         "theirs refuses (IniWriteFailed, the file as it was): the platform's writer takes the "
         "header for another section and adds a second [System Setup] after the key's line"},
        {"overlong-line", "", "",
         "theirs refuses (IniWriteFailed, the file as it was): the platform's writer drops the "
         "spaces around = of the line longer than 1023 characters, so the 1023 that the readers "
         "take of it would hold more of Long's value"},
        {"nul-first", "", "",
         "theirs refuses (IniWriteFailed, the file as it was): the platform's writer turns the "
         "line starting with NUL, which the readers pass over, into =a, which they read for the "
         "empty key"},
        {"empty-keys", "", "",
         "theirs refuses (IniWriteFailed, the file as it was): the platform's writer keeps only "
         "the first of the two lines with an empty key, = 5 and =, so a batch read that passes "
         "the first would no longer meet the second"},
        {"leading-tab", "", "",
         "theirs refuses (IniWriteFailed, the file as it was): the platform's writer drops the "
         "tab before Mode, so the line read for the key tab-Mode would read for Mode"},
        {"tab-before-value", "", "",
         "theirs refuses (IniWriteFailed, the file as it was): the platform's writer drops the "
         "tab after =, so Mode would read a, not tab-a"},
        {"vt-in-value", "", "",
         "theirs refuses (IniWriteFailed, the file as it was): the platform's writer trims the "
         "vertical tab before the value as white space, so Mode would read a"},
        {"ff-in-value", "", "",
         "theirs refuses (IniWriteFailed, the file as it was): the platform's writer trims the "
         "form feed before the value as white space, so Mode would read a"},
        {"utf8-bom", "overwrite-twice", "",
         "theirs refuses the second write of Port: the platform's writer put the key under the "
         "header behind the byte-order mark, which the readers take for no header, so the line "
         "stands outside any section and a write of it is refused as shadowed"},
        {"utf16-mark", "", "",
         "theirs refuses new keys (IniWriteFailed, the file as it was): the platform's writer "
         "takes a file starting FF FE for UTF-16 text and would rewrite every line; a write of "
         "Port both refuse, as the readers meet its line outside any section"},
    };
    return expected;
}

// A file that cannot be opened gives no value, an empty file an empty string, so the two stay
// apart.
std::optional<std::string> FileBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Looks the key up as a string, whatever type it was written with. The result code is not used:
// storage that still holds its kUntouched fill means the reader stored nothing, which is noted as
// absent.
std::string ReadBack(const Exports &exports, const std::string &path, const std::string &key) {
    std::vector<unsigned char> storage(kStorage, kUntouched);
    exports.ReadIniItemData(path.c_str(), key.c_str(), storage.data(), IniString);
    std::string text = Describe(storage.data(), IniString);
    return text == "untouched" ? "absent" : Escaped(text);
}

} // namespace

// For each pair of file and row: set the file up, do the writes, read every key singly, classify
// the file's bytes, then read the same keys in one batch. Results of writes are recorded as
// numbers, those of reads are not. The file of the last pair is left at the path.
DifferentialReport RunDifferential(const Exports &exports, const std::string &path) {
    DifferentialReport report;
    for (const StartingFile &file : Corpus()) {
        for (const WriteRow &row : Rows()) {
            // Removing the file first makes the missing case start without one and keeps a row
            // from seeing what the row before it wrote.
            std::remove(path.c_str());
            if (file.bytes) {
                // Binary mode keeps the line ends as the corpus spells them, on a platform that
                // translates text as well.
                std::ofstream out(path, std::ios::binary | std::ios::trunc);
                out.write(file.bytes->data(), static_cast<std::streamsize>(file.bytes->size()));
            }
            const std::string prefix = std::string(file.name) + "/" + row.name + "/";
            std::vector<std::string> keys;
            for (std::size_t i = 0; i < row.writes.size(); ++i) {
                const CaseItem &write = row.writes[i];
                std::vector<unsigned char> value;
                FillValue(write, value);
                IniResult result = exports.WriteIniItemData(path.c_str(), write.key->c_str(),
                                                            value.data(), write.type);
                // The index keeps repeated writes of a key apart: overwrite-twice writes Port as
                // both write 0 and write 1.
                report[prefix + "write " + std::to_string(i)] = std::to_string(result);
                keys.push_back(*write.key);
            }
            // keys must be complete before the loop below, because the batch items keep pointers
            // into its strings and growth could move them.
            keys.insert(keys.end(), file.keys.begin(), file.keys.end());
            keys.insert(keys.end(), row.keys.begin(), row.keys.end());
            std::set<std::string> seen;
            std::vector<IniItem> items;
            std::vector<std::vector<unsigned char>> storage;
            storage.reserve(keys.size());
            for (const std::string &key : keys) {
                // Each key is asked for once. For overwrite-twice on plain the list is Port, Port,
                // Name, Port, Name, which leaves the items Port and Name.
                if (!seen.insert(key).second) continue;
                report[prefix + "item " + key] = ReadBack(exports, path, key);
                storage.emplace_back(kStorage, kUntouched);
                items.push_back({key.c_str(), storage.back().data(), IniString});
            }
            std::optional<std::string> now = FileBytes(path);
            // A missing file is tested for first, as two empty optionals compare equal and would
            // pass for unchanged. Where the corpus has no file and a write creates one, the
            // outcome is changed, since a present value never equals an empty one.
            report[prefix + "file"] = !now                ? "missing"
                                      : now == file.bytes ? "unchanged"
                                                          : "changed";
            // The batch gets fresh storage, apart from that of the single reads, so the item and
            // batch entries are independent findings that CompareReports can hold against each
            // other.
            exports.ReadIniData(path.c_str(), items.data(),
                                static_cast<std::int32_t>(items.size()));
            for (std::size_t i = 0; i < items.size(); ++i) {
                std::string text = Describe(storage[i].data(), IniString);
                report[prefix + "batch " + items[i].key] =
                    text == "untouched" ? "absent" : Escaped(text);
            }
        }
    }
    return report;
}

// Names must hold no tab and values no line break, or ParseReport would split them elsewhere. The
// map is sorted, so equal reports give equal text.
std::string FormatReport(const DifferentialReport &report) {
    std::string text;
    for (const auto &[name, value] : report)
        text += name + "\t" + value + "\n";
    return text;
}

// Takes the first tab of a line as the separator, so a value may hold further tabs. A line without
// a tab is skipped, and of two lines with the same name the later one counts.
DifferentialReport ParseReport(const std::string &text) {
    DifferentialReport report;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // After CR LF line ends every value would otherwise carry a CR and differ from the same
        // value of the other run.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string::size_type tab = line.find('\t');
        if (tab != std::string::npos) report[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return report;
}

// Works in three passes: the two reports against each other, the two readers within each report,
// then the list of expected entries. Only a difference between the reports can be explained; a
// disagreement between the readers of one run is a fault whatever the file.
std::vector<std::string>
CompareReports(const DifferentialReport &ours, const DifferentialReport &theirs,
               std::map<std::string, std::vector<std::string>> &explained) {
    // Finds the first entry that covers a report name, split at its first two slashes:
    // utf8-bom/overwrite-twice/write 1 gives the file utf8-bom, the row overwrite-twice and the
    // rest write 1. Slashes in the rest do no harm, as the search stops at the second.
    auto expectation = [](const std::string &name) -> const Expected * {
        for (const Expected &e : ExpectedDifferences()) {
            std::string file = e.file, row = e.row;
            std::string::size_type first = name.find('/'), second = name.find('/', first + 1);
            if ((file.empty() || name.compare(0, first, file) == 0) &&
                (row.empty() || name.compare(first + 1, second - first - 1, row) == 0) &&
                std::string_view(name).substr(second + 1).starts_with(e.what))
                return &e;
        }
        return nullptr;
    };
    std::vector<std::string> faults;
    std::set<const Expected *> met;
    // A name that one run lacks gets a placeholder as its value, so it shows up as a difference.
    auto value = [](const DifferentialReport &report, const std::string &name) {
        auto at = report.find(name);
        return at == report.end() ? std::string("(not in the report)") : at->second;
    };
    // The names of both runs are joined, since walking ours alone would pass over an entry that
    // only theirs has.
    std::set<std::string> names;
    for (const auto &entry : ours)
        names.insert(entry.first);
    for (const auto &entry : theirs)
        names.insert(entry.first);
    for (const std::string &name : names) {
        std::string mine = value(ours, name), other = value(theirs, name);
        if (mine == other) continue;
        std::string line = name + ": ours " + mine + ", theirs " + other;
        // One difference is enough to mark an entry as met; all that it covers are listed under
        // its reason.
        if (const Expected *e = expectation(name)) {
            met.insert(e);
            explained[e->reason].push_back(line);
        } else {
            faults.push_back(line);
        }
    }
    // Both readers agree on every key in either run.
    for (const DifferentialReport *report : {&ours, &theirs}) {
        for (const auto &[name, text] : *report) {
            // Turns plain/one-int/item Port into plain/one-int/batch Port by replacing the six
            // characters found here. The empty key works too: its name just ends after the space.
            std::string::size_type at = name.rfind("/item ");
            if (at == std::string::npos) continue;
            std::string batch = name.substr(0, at) + "/batch " + name.substr(at + 6);
            if (value(*report, batch) != text)
                faults.push_back(std::string(report == &ours ? "ours" : "theirs") + ", " + name +
                                 ": the readers disagree: " + text + " and " +
                                 value(*report, batch));
        }
    }
    // An entry that explained nothing is a fault as well, so the list cannot keep reasons that no
    // longer apply.
    for (const Expected &e : ExpectedDifferences())
        if (!met.count(&e))
            faults.push_back(std::string("expected difference did not occur: ") + e.file + "/" +
                             e.row + "/" + e.what + " (" + e.reason + ")");
    return faults;
}

} // namespace tessamere::test
