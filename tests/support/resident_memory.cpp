/*
 * Reads memory figures from, and resets the peak through, this process's own files under /proc.
 */
#include "resident_memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tessamere::test {

long StatusKib(const char *field) {
    std::FILE *status = std::fopen("/proc/self/status", "r");
    if (!status) return -1;
    char line[256];
    long kib = -1;
    const std::size_t length = std::strlen(field);
    // The number parser skips the blanks after the field name and stops before the unit: "VmRSS:
    // 1234 kB" gives 1234.
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, field, length) == 0) kib = std::atol(line + length);
    std::fclose(status);
    return kib;
}

bool ResetPeak() {
    const int fd = open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool done = write(fd, "5", 1) == 1;
    close(fd);
    return done;
}

} // namespace tessamere::test
