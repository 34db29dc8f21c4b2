// The platform's profile-string writer: stores one key's value text in a
// section of a settings file. Returns 1 on success and 0 on failure.
#pragma once

#ifdef _WIN32
#include <windows.h>

namespace tessamere {
using ::WritePrivateProfileStringA;
} // namespace tessamere
#else

namespace tessamere {

// Where Windows' own writer is missing: places "key=value" in the section,
// changing no other byte of the file, and refuses (0, the file untouched) any
// write that the readers would not read back. The new content replaces the
// old one whole, so a crash leaves one or the other. Concurrent calls, from
// this process or others, are serialised on the file.
int WritePrivateProfileStringA(const char *section, const char *key, const char *value,
                               const char *path);

} // namespace tessamere
#endif
