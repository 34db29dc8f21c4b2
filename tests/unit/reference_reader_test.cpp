// The line scanner and both readers against the reference reader, on files
// built to stress line ends, block edges, NUL, 0x1A and over-long lines.
#include "../support/case_table.h"
#include "../support/cut_lines.h"
#include "../support/reference_comparison.h"
#include "../support/scratch.h"

#include <gtest/gtest.h>

namespace tessamere::test {
namespace {

using reference::Request;
using namespace std::string_literals;

std::string Repeat(char c, std::size_t n) {
    return std::string(n, c);
}

struct File {
    const char *name;
    std::string bytes;
};

const std::vector<File> &Files() {
    static const std::vector<File> files = {
        {"empty", ""},
        {"worked_example", "[System Setup]\r\nTimeout = 30\r\nName = main\r\nDebug = true\r\n"},
        {"no_final_line_end", "A=1\r\nRate = 5"},
        {"lf_only_and_blank_lines", "\n\nRate=1\n\n  \nrate = 2\n"},
        {"crlf_blank_lines", "\r\n\r\n\r\r\n=\r\n\r\nRate = 1\r\n\r\n"},
        {"cr_cr_lf", "Rate = 5\r\r\nName = x\r"},
        {"lone_cr_inside", "Ra\rte = 1\r\nRate = 2\r\n"},
        {"nul_inside_and_first", "Ra\0te = 1\r\n\0Rate = 2\r\nRate = 3\0junk\r\n"s},
        {"end_mark", "Rate = 1\r\nName = a\x1A"
                     "b\r\nRate = 2\r\n"},
        {"cr_before_end_mark", "Rate = true\r\x1A\n"},
        {"line_of_1023", "Rate=" + Repeat('v', 1018) + "\r\nName = n\r\n"},
        {"last_line_of_1023", "Rate=" + Repeat('v', 1018)},
        {"line_of_1023_then_cr_x", "Rate=" + Repeat('v', 1018) + "\rx\r\nName = n\r\n"},
        {"over_long_with_key_in_tail", "Rate=" + Repeat('v', 1200) + "Name = tail\r\nName = n\r\n"},
        {"over_long_cr_at_1024", Repeat('k', 1023) + "\r\n" + Repeat('k', 1023) + "\r\r\nRate=1"},
        {"spaces_and_equals", "   \r\n= 5\r\n Rate  =  a=b \r\n;Rate = 7\r\n[System Setup]\r\n"},
        // Each byte around a key, the "=" and a value: only the trimmed ones
        // may fall away, in the scanner, the readers' first look and the split.
        {"every_byte_around_key_and_value",
         [] {
             std::string s;
             for (int code = 1; code < 256; ++code) {
                 if (code == 0x1A) continue; // would end the text
                 const std::string b(1, static_cast<char>(code));
                 s += b + "Rate" + b + "=" + b + "5" + b + "\r\n" + b + "Name" + b + "=" + b + "n" +
                      std::to_string(code) + b + "\n";
             }
             return s;
         }()},
        {"many_short_lines",
         [] {
             std::string s;
             for (int i = 0; i < 300; ++i)
                 s.append("K")
                     .append(std::to_string(i))
                     .append(" = ")
                     .append(std::to_string(i * 7))
                     .append("\r\n");
             return s + "Rate = -2147483648\r\n";
         }()},
        // Lines that start with a key's first letter in either case, a space,
        // a byte one case bit away ("{" for "[") or another byte, some with
        // the key's last letter in place, starting at every place of a 64-byte
        // run, with matches among them.
        {"line_starts_at_every_place_of_a_run",
         [] {
             const char firsts[] = {'x', 'R', ' ', '{', 'r', 'N', '[', 'k', '\r', 'n'};
             std::string s;
             for (int i = 0; i < 400; ++i) {
                 if (i % 37 == 36) {
                     s += (i % 2 ? " Rate = " : "rATE= ") + std::to_string(i) + "\r\n";
                     continue;
                 }
                 s += firsts[i % 10];
                 if (i % 4 == 1) s += "ate";
                 if (i % 11 == 3) s += std::string(62 + i % 3, 'k') + (i % 2 ? "Z = " : "z=");
                 s += std::string(static_cast<std::size_t>(i * 7 % 70), i % 5 ? 'q' : 'a');
                 s += i % 3 ? "\n" : "\r\n";
             }
             return s + "Rate = 7\r\nName = n\r\n";
         }()},
        // Lines of the requested keys that start in runs passed over whole
        // and hold a NUL, or meet the end-of-file mark, some runs later.
        {"mark_runs_after_the_line_start",
         [] {
             std::string s;
             const char *lines[] = {"Name = n", "Debug = true", "Timeout = 5", "K299 = 1"};
             for (int i = 0; i < 4; ++i) {
                 for (int filler = 0; filler < 9; ++filler)
                     s += std::string(static_cast<std::size_t>(30 + (filler * 11 + i * 7) % 40),
                                      'x') +
                          "\r\n";
                 s += lines[i] + std::string(static_cast<std::size_t>(70 + i * 23), ' ') +
                      "\0tail\r\n"s;
             }
             return s + std::string(100, 'x') + "\r\nRate = 7" + std::string(130, ' ') + "\x1A" +
                    "Rate = 8\r\n";
         }()},
    };
    return files;
}

const std::vector<Request> &Requests() {
    static const std::vector<Request> requests = {
        {"Rate", IniInt},
        {" rate ", IniString},
        {"RATE", IniBool},
        {"Name", IniString},
        {"", IniString},
        {"Debug", IniBool},
        {"Timeout", IniInt},
        {"Missing", IniInt},
        {"Rate", 3},
        {"Name", -1},
        {"[System Setup]", IniString},
        {"K299", IniInt},
        {std::string(1023, 'k'), IniString},
        {"k" + std::string(62, 'k') + "z", IniString},
        {"k" + std::string(63, 'k') + "z", IniString},
        {"a=b", IniString},
    };
    return requests;
}

class Differential : public testing::TestWithParam<std::size_t> {};

TEST_P(Differential, ScannerAgreesAtEveryBlockSize) {
    const File &file = Files()[GetParam()];
    for (std::size_t block : {1, 2, 3, 5, 7, 16, 63, 64, 65, 1023, 1024, 1025, 1030, 4096, 65536})
        for (std::size_t reads : {std::size_t{1}, std::size_t{3}, block})
            for (LineSearch search : SearchesOfThisCpu())
                for (const std::string &fault :
                     CompareScan(file.bytes, block, reads, Requests(), search))
                    ADD_FAILURE() << fault;
}

TEST_P(Differential, ReadersAgree) {
    const File &file = Files()[GetParam()];
    ScratchDir dir;
    auto count = static_cast<std::int32_t>(Requests().size());
    for (std::int32_t n : {count, std::int32_t{1}, std::int32_t{-1}})
        for (const std::string &fault :
             CompareReaders(file.bytes, dir.File("s.ini"), Requests(), n))
            ADD_FAILURE() << fault;
}

INSTANTIATE_TEST_SUITE_P(Files, Differential, testing::Range<std::size_t>(0, Files().size()),
                         [](const testing::TestParamInfo<std::size_t> &info) {
                             return std::string(Files()[info.param].name);
                         });

// Over-long lines cut at the capacity around requested keys of 1019 to 1024
// characters: the cut text is the key, holds it with spaces, "=" or letters
// after it, or starts like it; the byte after the cut is of every class. Each
// key is searched first, then after another key, then after a rewind, with
// spaces around it too, beside keys one character longer and shorter.
struct CutCase {
    const char *name;
    std::string key; // requested
};

std::string CapKey(std::size_t length) {
    std::string key = Repeat('k', length);
    key.front() = 'K';
    key.back() = 'Q';
    return key;
}

const std::vector<CutCase> &CutCases() {
    static const std::vector<CutCase> cases = {
        {"key_1019", CapKey(1019)},
        {"key_1020", CapKey(1020)},
        {"key_1021", CapKey(1021)},
        {"key_1022", CapKey(1022)},
        {"key_1023", CapKey(1023)},
        {"key_1024", CapKey(1024)},
        {"header_like_1023", "[" + Repeat('H', 1022)},
    };
    return cases;
}

struct CutFile {
    std::string name;
    std::string bytes;
};

std::vector<CutFile> CutFiles(const std::string &key) {
    std::vector<CutFile> files;
    for (const char *lead : {"", " "})
        for (char fill : {' ', '=', 'x'})
            for (const std::string &after : BytesAfterCut()) {
                std::string cut = CutText(lead, SwappedCase(key), fill);
                std::string bytes = "Before = 1\r\n" + CutLine(cut, after);
                if (!after.empty()) bytes += "Rate = 1\r\n";
                files.push_back({"lead \"" + std::string(lead) + "\", fill '" + fill +
                                     "', after the cut " + Escaped(after),
                                 bytes});
            }
    return files;
}

std::vector<Request> CutRequests(const std::string &key) {
    std::vector<Request> requests = {{key, IniString},
                                     {"Before", IniInt},
                                     {key, IniString},
                                     {"Rate", IniInt},
                                     {"  " + key + " ", IniString},
                                     {"ZZ", IniInt}};
    for (std::size_t length = 1018; length <= 1025; ++length)
        requests.push_back({CapKey(length), IniString});
    return requests;
}

class CutLines : public testing::TestWithParam<std::size_t> {};

TEST_P(CutLines, ScannerAgreesAtEveryBlockSize) {
    const std::string &key = CutCases()[GetParam()].key;
    for (const CutFile &file : CutFiles(key))
        // With the line before it, or at the block's first byte.
        for (std::string_view bytes :
             {std::string_view(file.bytes),
              std::string_view(file.bytes).substr(file.bytes.find('\n') + 1)})
            for (std::size_t block : {1, 7, 64, 1024, 1025, 1030, 2048, 4096})
                for (std::size_t reads : {std::size_t{1}, block})
                    for (LineSearch search : SearchesOfThisCpu())
                        for (const std::string &fault :
                             CompareScan(bytes, block, reads, CutRequests(key), search))
                            ADD_FAILURE()
                                << file.name
                                << (bytes.size() < file.bytes.size() ? ", at the top" : "") << ": "
                                << fault;
}

// The readers choose their block by the file's size: lines before the cut
// line take it into a block of the file's own size, and into the second of
// the largest blocks, across its edge or inside it (there with one shape of
// line and the first searches alone, which are what the block changes).
TEST_P(CutLines, ReadersAgreeWhateverComesBefore) {
    const std::string &key = CutCases()[GetParam()].key;
    const std::vector<Request> requests = CutRequests(key);
    const std::vector<CutFile> files = CutFiles(key);
    ScratchDir dir;
    for (std::size_t before :
         {std::size_t{0}, std::size_t{5000}, std::size_t{262144 - 600}, std::size_t{300000}}) {
        std::string lines;
        while (lines.size() < before)
            lines += "p = 1\r\n";
        const bool large = before > 262144 - 1024;
        const std::vector<Request> asked(requests.begin(),
                                         large ? requests.begin() + 5 : requests.end());
        for (std::size_t i = 0; i < (large ? BytesAfterCut().size() : files.size()); ++i) {
            std::string bytes = files[i].bytes;
            bytes.insert(bytes.find('\n') + 1, lines);
            for (const std::string &fault : CompareReaders(bytes, dir.File("s.ini"), asked,
                                                           static_cast<std::int32_t>(asked.size())))
                ADD_FAILURE() << files[i].name << ", " << before << " bytes before: " << fault;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, CutLines, testing::Range<std::size_t>(0, CutCases().size()),
                         [](const testing::TestParamInfo<std::size_t> &info) {
                             return std::string(CutCases()[info.param].name);
                         });

// The reference itself, on the batch read's worked example.
TEST(ReferenceReader, WorkedExample) {
    const std::string file = Files()[1].bytes;
    reference::Outcome outcome = reference::ReadItems(
        file, {{"Name", IniString}, {"Timeout", IniInt}, {"Debug", IniBool}}, 3);
    EXPECT_EQ(outcome.echo, "0: Name = main\n1: Timeout = Can't find this keyline\n"
                            "1: Timeout = 30\n2: Debug = 1\n");
    outcome = reference::ReadItems(
        file, {{"Timeout", IniInt}, {"Retries", IniInt}, {"Debug", IniBool}}, 3);
    EXPECT_EQ(outcome.echo, "0: Timeout = 30\n1: Retries = Can't find this keyline\n"
                            "1: Retries = Can't find this keyline\n2: Debug = 1\n");
    EXPECT_FALSE(outcome.stored[1].has_value());
}

} // namespace
} // namespace tessamere::test
