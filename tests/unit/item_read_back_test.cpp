// The check that a writer's content changed the readings of its key alone:
// the forms a platform's writer gives a file, each kept or refused.
#include "write/item_read_back.h"

#include <gtest/gtest.h>

#include <string>

namespace tessamere {
namespace {

// Runs ReadsBackOnly over pairs of file contents, the one before a write and the one a writer
// produced, and compares its answer with the one each pair expects. The table at the end feeds the
// single parameterized test body, so a new form needs one more row and no new code. Every row is
// judged for the same key, Port, and the same value, so the contents alone decide the outcome.
struct ReadBackCase {
    // Becomes the suffix of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores, as GoogleTest requires.
    const char *name;
    std::string old;
    std::string made;
    bool kept;
};

class ReadBack : public testing::TestWithParam<ReadBackCase> {};

TEST_P(ReadBack, KeepsOnlyContentThatReadsAsBeforeButForTheKey) {
    const ReadBackCase &c = GetParam();
    MemoryBytes old(c.old), made(c.made);
    // The value is passed with a leading space, yet rows holding "Port=7" are expected to be kept:
    // spaces around a value do not count. A tab does, as the row other_value_trimmed shows.
    EXPECT_EQ(ReadsBackOnly(old, made, "Port", " 7"), c.kept);
}

// Port stands between two other keys and starts at 5, so a row can lose or reorder its neighbours,
// and a Port line left unchanged cannot pass for the new 7.
const std::string kOld = "[System Setup]\r\nA = 1\r\nPort = 5\r\nB = x\r\n";

// Refused rows mostly differ from a kept one in a single reading. In cr_dropped the old line ends
// in two CRs before the line feed, and only the last belongs to the line end: the value was "abc"
// plus a CR and becomes "abc". In shadowed_by_earlier_line Port=5 still comes first, so the 7
// behind it is not what a reader gets.
INSTANTIATE_TEST_SUITE_P(
    Forms, ReadBack,
    testing::Values(
        ReadBackCase{"respaced_and_blank_lines_dropped", "\r\n" + kOld + "\r\n",
                     "[System Setup]\nA=1\r\nPort=7\r\nB=x", true},
        ReadBackCase{"new_file", "", "[System Setup]\r\nPort=7\r\n", true},
        // A batch read that passes the new line meets the old one.
        ReadBackCase{"inserted_ahead_of_later_line",
                     "[System Setup]\r\nA=1\r\n[Other]\r\nPort=3\r\n",
                     "[System Setup]\r\nA=1\r\nPort=7\r\n[Other]\r\nPort=3\r\n", false},
        ReadBackCase{"inserted_ahead_of_later_line_of_that_value",
                     "[System Setup]\r\nA=1\r\n[Other]\r\nPort = 7 \r\n",
                     "[System Setup]\r\nA=1\r\nPort=7\r\n[Other]\r\nPort = 7 \r\n", true},
        // A batch read that passes the new line would still read 3.
        ReadBackCase{"replaced_before_later_line_of_other_value",
                     "[System Setup]\r\nPort=5\r\n[Other]\r\nPort=3\r\n",
                     "[System Setup]\r\nPort=7\r\n[Other]\r\nPort=3\r\n", false},
        ReadBackCase{"replaced_before_later_line_of_that_value",
                     "[System Setup]\r\nPort=5\r\n[Other]\r\nPort= 7\r\n",
                     "[System Setup]\r\nPort=7\r\n[Other]\r\nPort= 7\r\n", true},
        ReadBackCase{"key_in_other_case", kOld, "[System Setup]\r\nA=1\r\nPORT=7\r\nB=x\r\n", true},
        ReadBackCase{"value_not_read_back", kOld, "[System Setup]\r\nA=1\r\nPort=8\r\nB=x\r\n",
                     false},
        ReadBackCase{"key_missing", kOld, "[System Setup]\r\nA=1\r\nB=x\r\n", false},
        ReadBackCase{"shadowed_by_earlier_line", kOld,
                     "[System Setup]\r\nA=1\r\nPort=5\r\nB=x\r\n[System Setup]\r\nPort=7\r\n",
                     false},
        ReadBackCase{"other_value_trimmed", "[System Setup]\r\nFlag = true\t\r\n",
                     "[System Setup]\r\nFlag=true\r\nPort=7\r\n", false},
        ReadBackCase{"cr_dropped", "[System Setup]\r\nName = abc\r\r\n",
                     "[System Setup]\r\nName=abc\r\nPort=7\r\n", false},
        ReadBackCase{"mark_dropped",
                     "[System Setup]\r\nPort = 5\r\n\x1A"
                     "Mode = a\r\n",
                     "[System Setup]\r\nPort=7\r\nMode=a\r\n", false},
        ReadBackCase{"mark_dropped_behind_key_only", "[System Setup]\r\nA = 1\r\n\x1APort = 9\r\n",
                     "[System Setup]\r\nA=1\r\nPort=7\r\nPort=9\r\n", false},
        ReadBackCase{"other_line_lost", kOld, "[System Setup]\r\nA=1\r\nPort=7\r\n", false},
        ReadBackCase{"other_lines_reordered", kOld, "[System Setup]\r\nB=x\r\nPort=7\r\nA=1\r\n",
                     false},
        ReadBackCase{"line_without_equals_kept", "; note\r\n[System Setup]\r\n",
                     "; note\r\n[System Setup]\r\nPort=7\r\n", true},
        ReadBackCase{"line_without_equals_changed", "; note\r\n[System Setup]\r\n",
                     "; note=\r\n[System Setup]\r\nPort=7\r\n", false}),
    [](const testing::TestParamInfo<ReadBackCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace tessamere
