// Matching and number parsing follow fixed ASCII rules, whatever locale the
// host sets: a Turkish locale folds I and i to other letters.
#include "../support/child_process.h"
#include "../support/host_library.h"
#include "../support/scratch.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale>

namespace tessamere::test {
namespace {

// Builds the Turkish locale into `dir`; false when the machine cannot.
bool BuildTurkishLocale(const std::string &dir) {
    std::string command =
        "localedef -i tr_TR -f ISO-8859-9 '" + dir + "/tr_TR.ISO-8859-9' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

TEST(Locale, TurkishFoldingChangesNothing) {
    ScratchDir dir;
    ASSERT_TRUE(BuildTurkishLocale(dir.Path())) << "localedef could not build tr_TR";
    const std::string path = dir.File("settings.ini");
    WriteBytes(path, "[System Setup]\r\ninfo = 12\r\nDebug = TRUE\r\nLIMIT = -3\r\n");
    ChildOutcome outcome = RunInChild([&] {
        setenv("LOCPATH", dir.Path().c_str(), 1);
        if (!std::setlocale(LC_ALL, "tr_TR.ISO-8859-9")) return 10;
        std::locale::global(std::locale(""));
        const HostLibrary &lib = Library();
        std::int32_t info = 0, limit = 0;
        unsigned char debug = 0;
        if (lib.ReadIniItemData(path.c_str(), "INFO", &info, IniInt) != IniOk || info != 12)
            return 11;
        IniItem items[] = {{"debug", &debug, IniBool}, {"limit", &limit, IniInt}};
        if (lib.ReadIniData(path.c_str(), items, 2) != IniOk || debug != 1 || limit != -3)
            return 12;
        std::int32_t big = 1234567;
        IniItem written{"Big", &big, IniInt};
        if (lib.WriteIniData(path.c_str(), &written, 1) != IniOk) return 13;
        return 0;
    });
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, 0);
    // No grouping or other locale formatting in the file.
    EXPECT_EQ(ReadBytes(path), "[System Setup]\r\nBig = 1234567\r\n");
}

} // namespace
} // namespace tessamere::test
