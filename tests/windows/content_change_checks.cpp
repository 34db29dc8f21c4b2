// A change applied to the locked file keeps the same bytes of it as on POSIX
// systems, also for a change that asks for bytes the file does not have; the
// content read of a missing file is empty whatever the string held. Linked
// with the library's objects.
#include "../support/change_rows.h"
#include "platform/file_replacement.h"
#include "scratch_win32.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace tessamere::test {
namespace {

int gFaults = 0;

void Check(bool ok, const char *check, const std::string &what) {
    if (ok) return;
    std::fprintf(stderr, "%s: %s\n", check, what.c_str());
    ++gFaults;
}

std::string Get(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void EveryChangeKeepsTheSameBytes(const ScratchFolder &folder) {
    for (const ChangeRow &row : kChangeRows) {
        const std::string path = folder.File("settings.ini");
        std::ofstream(path, std::ios::binary | std::ios::trunc) << kChangedFile;
        LockDeadline deadline;
        StartLockWait(deadline);
        FileReplacement file;
        if (file.Open(path.c_str(), deadline) != FileReplacement::Opened::Yes) {
            Check(false, "the file opens", row.name);
            continue;
        }
        Check(file.Commit(row.change) == FileReplacement::Committed::Yes, "the change commits",
              row.name);
        Check(Get(path) == row.after, "the change keeps the same bytes", row.name);
    }
}

void AMissingFileReadsEmpty(const ScratchFolder &folder) {
    const std::string path = folder.File("missing.ini");
    LockDeadline deadline;
    StartLockWait(deadline);
    FileReplacement file;
    std::string content = "left from before";
    Check(file.Open(path.c_str(), deadline) == FileReplacement::Opened::Yes &&
              file.ReadContent(content) && content.empty(),
          "a missing file reads empty", path);
}

} // namespace
} // namespace tessamere::test

int main() {
    const tessamere::test::ScratchFolder folder;
    tessamere::test::EveryChangeKeepsTheSameBytes(folder);
    tessamere::test::AMissingFileReadsEmpty(folder);
    if (tessamere::test::gFaults == 0) std::puts("content change checks: all passed");
    return tessamere::test::gFaults == 0 ? 0 : 1;
}
