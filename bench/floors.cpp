#include "floors.h"

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace bench {

namespace {

char gBlock[kFloorBlock];

void WriteOut(std::string_view text) {
    if (write(STDOUT_FILENO, text.data(), text.size()) < 0) return;
}

} // namespace

long ScanFloor(const char *path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    long lines = 0;
    for (ssize_t got; (got = read(fd, gBlock, sizeof gBlock)) > 0;) {
        const char *at = gBlock;
        const char *end = gBlock + got;
        while (const void *feed = std::memchr(at, '\n', static_cast<std::size_t>(end - at))) {
            ++lines;
            at = static_cast<const char *>(feed) + 1;
        }
    }
    close(fd);
    return lines;
}

void ReadOnceFloor(const char *path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    if (read(fd, gBlock, sizeof gBlock) < 0) gBlock[0] = 0;
    close(fd);
}

void TypicalCallFloor(const char *path, std::string_view echo) {
    ReadOnceFloor(path);
    WriteOut(echo);
}

void BatchReadFloor(const char *path, const std::vector<std::string> &echoes) {
    ScanFloor(path);
    for (const std::string &echo : echoes)
        WriteOut(echo);
}

void ReplaceFloor(const char *path, std::string_view content,
                  const std::vector<std::string> &echoes) {
    std::string temporary = std::string(path) + ".floor";
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    bool ok = write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    if (ok) rename(temporary.c_str(), path);
    for (const std::string &echo : echoes)
        WriteOut(echo);
}

void RewriteFloor(const char *path) {
    std::string content;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    for (ssize_t got; (got = read(fd, gBlock, sizeof gBlock)) > 0;)
        content.append(gBlock, got);
    close(fd);
    ReplaceFloor(path, content, {});
}

} // namespace bench
