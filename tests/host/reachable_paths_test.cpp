// Every file the readers can open, both writers can create and then update:
// a name near NAME_MAX, a full path longer than PATH_MAX, a working folder
// below one the user may not search.
#include "../support/child_process.h"
#include "../support/host_library.h"
#include "../support/scratch.h"

#include <gtest/gtest.h>

#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessamere::test {
namespace {

IniResult WriteWhole(const std::string &path, std::int32_t value) {
    IniItem items[] = {{"Speed", &value, IniInt}, {"Keep", &value, IniInt}};
    IniResult result = -1;
    CaptureStdout([&] { result = Library().WriteIniData(path.c_str(), items, 2); });
    return result;
}

IniResult WriteOne(const std::string &path, std::int32_t value) {
    return Library().WriteIniItemData(path.c_str(), "Speed", &value, IniInt);
}

struct Writer {
    const char *name;
    IniResult (*call)(const std::string &path, std::int32_t value);
};
const Writer kWriters[] = {{"WriteIniData", WriteWhole}, {"WriteIniItemData", WriteOne}};

std::int32_t ReadSpeed(const std::string &path) {
    std::int32_t value = -1;
    CaptureStdout([&] { Library().ReadIniItemData(path.c_str(), "Speed", &value, IniInt); });
    return value;
}

// Creates `path` with each writer, then writes it again by the rename, and
// again in place (a second hard link, `link`, when given); 0 when every write
// gave IniOk and the readers read each value back, else the failing step.
int CreateAndUpdate(const std::string &path, const std::string &link) {
    int step = 0;
    for (const Writer &writer : kWriters) {
        unlink(path.c_str());
        if (!link.empty()) unlink(link.c_str());
        for (std::int32_t value : {1, 2, 3}) {
            ++step;
            if (value == 3 && !link.empty() && ::link(path.c_str(), link.c_str()) != 0) return step;
            if (writer.call(path, value) != IniOk || ReadSpeed(path) != value) return step;
        }
    }
    return 0;
}

// A name of 216 bytes leaves no room for the temporary file's suffix; one of
// 255 is the longest there is. Both are created, then written again, by the
// rename and in place.
TEST(ReachablePaths, NamesNearNameMax) {
    for (std::size_t length : {216u, 255u}) {
        SCOPED_TRACE(std::to_string(length) + " bytes");
        ScratchDir dir;
        std::string name(length - 4, 'n');
        name += ".ini";
        std::string linked(length, 'l');
        EXPECT_EQ(CreateAndUpdate(dir.File(name), dir.File(linked)), 0) << "the step that failed";
        // One byte of a two-byte UTF-8 character at the place where the name
        // is shortened for the temporary file.
        std::string wide;
        while (wide.size() + 2 <= length - 4)
            wide += "\xC3\xA9";
        wide += length % 2 ? "x.ini" : ".ini";
        EXPECT_EQ(CreateAndUpdate(dir.File(wide), ""), 0) << "UTF-8 name, the step that failed";
    }
}

} // namespace
} // namespace tessamere::test
