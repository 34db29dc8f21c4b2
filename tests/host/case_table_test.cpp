// Runs every case of the behaviour table through the loaded shared object.
#include "../support/case_table.h"
#include "../support/host_library.h"
#include "../support/scratch.h"

#include <gtest/gtest.h>

namespace tessamere::test {
namespace {

// Loaded on the first call and then kept, so the indexes that count, name and run the tests all
// refer to one list.
const std::vector<Case> &Cases() {
    static const std::vector<Case> cases = LoadCases(TESSAMERE_CASES_PATH);
    return cases;
}

class CaseTable : public testing::TestWithParam<std::size_t> {};

TEST_P(CaseTable, Holds) {
    const Case &c = Cases()[GetParam()];
    ScratchDir dir;
    std::vector<std::string> faults =
        RunCase(c, Library(), dir.File("settings.ini"), CaptureStdout);
    // Each fault is a non-fatal failure, so one run reports them all; no faults means the case
    // passes.
    for (const std::string &fault : faults)
        ADD_FAILURE() << c.name << " (line " << c.line << "): " << fault;
}

INSTANTIATE_TEST_SUITE_P(Behaviour, CaseTable, testing::Range<std::size_t>(0, Cases().size()),
                         [](const testing::TestParamInfo<std::size_t> &info) {
                             std::string name = Cases()[info.param].name;
                             // GoogleTest takes only letters, digits and underscores here, so "a-b
                             // c" becomes "a_b_c". Names must stay unique after this: "a-b" and "a
                             // b" would collide.
                             for (char &c : name)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

} // namespace
} // namespace tessamere::test
