// The writers' names beside a settings file, told from every other name: a
// temporary of new content and a copy of old content are the writers' own
// for that file alone, never for a file whose name only begins the same.
#include "platform/temporary_name.h"

#include <gtest/gtest.h>

namespace tessamere::test {
namespace {

TEST(TemporaryName, TheWritersOwnNamesAreToldFromOthers) {
    const std::string temporary = TemporaryName("settings.ini", "/", 0xabcUL, 0x1234UL);
    const std::string copy = OldContentName("settings.ini", "/", temporary, 0x5fUL);
    EXPECT_EQ(copy.size(), temporary.size() - 1); // 5f for abc
    struct Case {
        std::string target, entry;
        Sibling kind;
    };
    const Case cases[] = {
        {"settings.ini", temporary, Sibling::NewContent},
        {"settings.ini", copy, Sibling::OldContent},
        {"settings.ini", TemporaryName("settings.ini", "/", ~0UL, ~0UL), Sibling::NewContent},
        {"settings.ini", "settings.ini", Sibling::Other},
        {"settings.ini", ".settings.ini.tmp", Sibling::Other},
        {"settings.ini", ".settings.ini.abc.7.1234.bak", Sibling::Other},
        {"settings.ini", ".settings.ini.abc.x.1234.tmp", Sibling::Other},
        {"settings.ini", ".settings.ini.ABC.7.1234.tmp", Sibling::Other},
        {"settings.ini", ".settings.ini..7.1234.tmp", Sibling::Other},
        {"settings.ini", ".settings.ini.11112222333344445.7.1234.tmp", Sibling::Other},
        // Another file's names, whichever begins the other.
        {"settings.ini", TemporaryName("settings.ini2", "/", 1, 2), Sibling::Other},
        {"settings.ini2", temporary, Sibling::Other},
        {"s", TemporaryName("settings.ini", "/", 1, 2), Sibling::Other},
        // A target whose own name has the form.
        {".a.1.2.3.tmp", ".a.1.2.3.tmp", Sibling::Other},
        {".a.1.2.3.tmp", TemporaryName(".a.1.2.3.tmp", "/", 9, 9), Sibling::NewContent},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target + " beside " + c.entry);
        unsigned long inode = 0;
        EXPECT_EQ(SiblingOf(c.target, c.entry, inode), c.kind);
        if (c.kind == Sibling::OldContent) {
            EXPECT_EQ(inode, 0x5fUL);
        }
    }
}

} // namespace
} // namespace tessamere::test
