// The line scanner and both readers against the reference reader, on files
// built to stress line ends, block edges, NUL, 0x1A and over-long lines.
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
