// Value text conversions at their limits, where a wrong cast or a missed
// wrap shows.
#include "format/format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

namespace tessamere {
namespace {

// The limits, and each side of every change in the number of digits, which
// the writer counts before it writes them two at a time.
TEST(FormatDecimal, Limits) {
    const struct {
        std::int32_t number;
        const char *text;
    } cases[] = {
        {0, "0"},
        {-1, "-1"},
        {INT32_MIN, "-2147483648"},
        {INT32_MAX, "2147483647"},
        {INT32_MIN + 1, "-2147483647"},
    };
    char out[kDecimalCapacity];
    for (const auto &c : cases)
        EXPECT_EQ(FormatDecimal(c.number, out), c.text);
    std::int64_t power = 1;
    for (int digits = 1; digits <= 10; ++digits, power *= 10) {
        for (std::int64_t number : {power - 1, power, power + 1, -power, -power + 1}) {
            const auto value = static_cast<std::int32_t>(number);
            EXPECT_EQ(FormatDecimal(value, out), std::to_string(value)) << number;
        }
    }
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
