// Every single-item write of the behaviour table that succeeds is read back,
// by both readers, as the value text it stored.
#include "../support/case_table.h"
#include "../support/host_library.h"
#include "../support/scratch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tessamere::test {
namespace {

// The text the readers give back for the item's value: trimmed, as they trim.
std::string ExpectedText(const CaseItem &item) {
    // A bool counts as true only when its number is 1, so 2 gives "False". An int is narrowed to
    // 32 bits, so 4294967295 gives "-1".
    std::string text;
    if (item.type == IniBool)
        text = std::stoi(*item.value) == 1 ? "True" : "False";
    else if (item.type == IniInt)
        text = std::to_string(static_cast<std::int32_t>(std::stoll(*item.value)));
    else if (item.type == IniString)
        text = *item.value;
    // Only spaces are cut: for "  abc " first is 2 and the last non-space is 4, so three
    // characters remain.
    std::size_t first = text.find_first_not_of(' ');
    // Empty or all-space text has no first character to keep, and substr would throw on npos.
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

TEST(ItemWriteReadBack, BothReadersReadEveryStoredValue) {
    const HostLibrary &lib = Library();
    Exports exports{lib.ReadIniItemData, lib.WriteIniItemData, lib.ReadIniData, lib.WriteIniData};
    int checked = 0;
    for (const Case &c : LoadCases(TESSAMERE_CASES_PATH)) {
        // The empty check must come before items[0] is touched.
        if (c.call != Call::Write || c.result != IniOk || c.items.empty() || !c.items[0].key)
            continue;
        // A new folder for each case keeps one case's file from reaching the next.
        ScratchDir dir;
        const std::string path = dir.File("settings.ini");
        RunCase(c, exports, path, CaptureStdout);
        const std::string &key = *c.items[0].key;
        // The fill is not zero, so the terminator has to come from the reader.
        std::vector<char> single(2 * IniLineCapacity, '\x7F');
        std::vector<char> batch(2 * IniLineCapacity, '\x7F');
        // Read as a string whatever type was written, to compare the stored text itself.
        IniItem item{key.c_str(), batch.data(), IniString};
        CaptureStdout([&] {
            lib.ReadIniItemData(path.c_str(), key.c_str(), single.data(), IniString);
            lib.ReadIniData(path.c_str(), &item, 1);
        });
        const std::string expected = ExpectedText(c.items[0]);
        EXPECT_EQ(std::string(single.data()), expected) << c.name << " by ReadIniItemData";
        EXPECT_EQ(std::string(batch.data()), expected) << c.name << " by ReadIniData";
        ++checked;
    }
    // Without this, a table with no matching case would pass unchecked.
    EXPECT_GT(checked, 0);
}

} // namespace
} // namespace tessamere::test
