// The whole-file write echoes a value from the text it wrote for it; the line
// must be the one the value itself renders, for every listed type.
#include "../support/child_process.h"
#include "echo/echo.h"
#include "format/format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace tessamere {
namespace {

TEST(EchoTexts, WrittenValueEchoesAsTheValue) {
    const unsigned char bools[] = {0, 1, 2};
    const std::int32_t ints[] = {0, 7, -1, INT32_MIN, INT32_MAX};
    const char *const strings[] = {"", "C:\\Program Files\\Tool", " spaced ", "two\nlines"};
    struct Case {
        IniValueType type;
        const void *value;
    };
    std::vector<Case> cases;
    for (const unsigned char &b : bools)
        cases.push_back({IniBool, &b});
    for (const std::int32_t &i : ints)
        cases.push_back({IniInt, &i});
    for (const char *s : strings)
        cases.push_back({IniString, s});
    for (const Case &c : cases) {
        const std::string expected = test::PipedOutput([&] {
            Echo echo;
            EchoValue(echo, c.type, c.value);
            return 0;
        });
        const std::string echoed = test::PipedOutput([&] {
            char digits[kDecimalCapacity];
            std::string_view written;
            if (!FormatIniValue(c.type, c.value, digits, written)) return 1;
            Echo echo;
            echo.WriteLine(EchoedText(c.type, c.value, written));
            return 0;
        });
        EXPECT_EQ(echoed, expected) << "type " << c.type;
        EXPECT_FALSE(expected.empty());
    }
}

} // namespace
} // namespace tessamere
