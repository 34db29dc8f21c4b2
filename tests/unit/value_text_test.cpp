// Value text conversions at their limits, where a wrong cast or a missed
// wrap shows.
#include "format/format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

namespace tessamere {
namespace {

TEST(FormatDecimal, Limits) {
    char out[kDecimalCapacity];
    EXPECT_EQ(FormatDecimal(0, out), "0");
    EXPECT_EQ(FormatDecimal(-1, out), "-1");
    EXPECT_EQ(FormatDecimal(INT32_MIN, out), "-2147483648");
    EXPECT_EQ(FormatDecimal(INT32_MAX, out), "2147483647");
}

TEST(ParseIniValue, IntegerRuleWraps) {
    const struct {
        const char *text;
        std::int32_t value;
    } cases[] = {
        {"-2147483648", INT32_MIN},
        {"2147483647", INT32_MAX},
        {"4294967296", 0},
        {"-4294967295", 1},
        {"\t\n\v\f\r 9", 9},
        {"--5", 0},
        {"+", 0},
        {"", 0},
        {"00012", 12},
    };
    for (const auto &c : cases) {
        std::int32_t stored = 77;
        ASSERT_TRUE(ParseIniValue(c.text, IniInt, &stored));
        EXPECT_EQ(stored, c.value) << c.text;
    }
}

TEST(ParseIniValue, StringStoreWritesTextAndOneZeroOnly) {
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    ASSERT_TRUE(ParseIniValue("ab", IniString, buffer));
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string("ab\0xxxxx", 8));
}

TEST(ParseIniValue, UnlistedTypeStoresNothing) {
    unsigned char byte = 9;
    EXPECT_FALSE(ParseIniValue("true", 3, &byte));
    EXPECT_FALSE(ParseIniValue("true", -1, &byte));
    EXPECT_EQ(byte, 9);
}

} // namespace
} // namespace tessamere
