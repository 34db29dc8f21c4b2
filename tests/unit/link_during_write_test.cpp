// A hard link that another program makes to the settings file while a writer
// works is not split from it: made before any call of the writer but those
// that end a replacement, both names read the new content after the write.
#include "../support/scratch.h"
#include "hooked_calls.h"
#include "tessamere.h"
#include "writer_calls.h"

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

namespace tessamere::test {
namespace {

TEST(LinkDuringWrite, BothNamesReadTheNewContent) {
    for (const Writer &writer : kWriters) {
        for (const char *entry = NextOsCall(nullptr); entry; entry = NextOsCall(entry)) {
            // Between the last look and the rename there is only the naming
            // of the new file, where it has no name yet (a random name and a
            // link), and the rename.
            if (std::strcmp(entry, "getrandom") == 0 || std::strcmp(entry, "linkat") == 0 ||
                std::strcmp(entry, "renameat") == 0)
                continue;
            for (int k = 1;; ++k) {
                ScratchDir dir;
                const std::string path = dir.File("settings.ini");
                const std::string second = dir.File("second.ini");
                WriteBytes(path, kOld);
                int count = 0;
                bool linked = false;
                IniResult result = -1;
                {
                    HookedCalls hooked([&](const char *name) {
                        if (!linked && std::strcmp(name, entry) == 0 && ++count == k)
                            linked = link(path.c_str(), second.c_str()) == 0;
                        return Action::Pass;
                    });
                    result = writer.call(path.c_str());
                }
                if (!linked) break;
                SCOPED_TRACE(std::string(writer.name) + ", link made before " + entry + " #" +
                             std::to_string(k));
                EXPECT_EQ(result, IniOk);
                EXPECT_EQ(ReadBytes(path), writer.fromOld);
                EXPECT_EQ(ReadBytes(second), writer.fromOld) << "the link was split";
                if (::testing::Test::HasFailure()) return;
            }
        }
    }
}

} // namespace
} // namespace tessamere::test
