// The echo gathers the pieces of a line before it hands them to the stream; a
// piece longer than what it gathers must still come out whole and in order.
#include "../support/host_library.h"
#include "../support/scratch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace tessamere::test {
namespace {

TEST(EchoGather, LongKeyOfAMissingItemComesOutWholeAndInOrder) {
    ScratchDir dir;
    std::string path = dir.File("settings.ini");
    WriteBytes(path, "[System Setup]\r\nName = main\r\n");
    std::string longKey(5000, 'k');
    char name[IniLineCapacity] = {};
    std::int32_t untouched = 7;
    IniItem items[] = {{longKey.c_str(), &untouched, IniInt}, {"Name", name, IniString}};
    std::string echo = CaptureStdout([&] { Library().ReadIniData(path.c_str(), items, 2); });
    std::string missing = "0: " + longKey + " = Can't find this keyline\n";
    EXPECT_EQ(echo, missing + missing + "1: Name = main\n");
    EXPECT_EQ(untouched, 7);
}

} // namespace
} // namespace tessamere::test
