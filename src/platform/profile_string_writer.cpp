#include "profile_string_writer.h"

#include "os_calls.h"
#include "platform.h"
#include "profile_text.h"

#include <mutex>
#include <string>
#include <sys/stat.h>

namespace tessamere {

namespace {

// Threads of this process wait here rather than all on the file lock.
std::mutex gWriterMutex;

// The whole content of the open file `fd`, read from its start.
bool ReadContent(int fd, std::string &content) {
    struct stat info;
    if (fstat(fd, &info) != 0) return false;
    content.reserve(static_cast<std::size_t>(info.st_size));
    char block[8192];
    for (;;) {
        ssize_t got = ReadSome(fd, block, sizeof block);
        if (got < 0) return false;
        if (got == 0) return true;
        content.append(block, static_cast<std::size_t>(got));
    }
}

} // namespace

int WritePrivateProfileStringA(const char *section, const char *key, const char *value,
                               const char *path) {
    if (!section || !key || !value || !path) return 0;
    std::lock_guard<std::mutex> hold(gWriterMutex);
    FileReplacement file;
    if (!file.OpenLocked(path)) return 0;
    std::string old;
    std::string text;
    if (!ReadContent(file.Descriptor(), old) || !PlaceProfileString(old, section, key, value, text))
        return 0;
    return file.Commit(text) ? 1 : 0;
}

} // namespace tessamere
