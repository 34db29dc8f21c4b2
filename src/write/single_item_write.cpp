#include "../format/format.h"
#include "../platform/profile_string_writer.h"
#include "write.h"

#include <cstring>

namespace tessamere {

IniResult WriteItem(const char *path, const char *key, const void *value, IniValueType type) {
    // One space and the value's text; an unlisted type gives the empty text.
    char text[kLineCapacity] = {};
    char digits[kDecimalCapacity] = {};
    std::string_view formatted;
    if (FormatIniValue(type, value, digits, formatted)) {
        if (formatted.size() > kMaxLineLength - 1) return IniBadArgument;
        text[0] = ' ';
        std::memcpy(text + 1, formatted.data(), formatted.size());
    }
    return WritePrivateProfileStringA("System Setup", key, text, path) == 1 ? IniOk
                                                                            : IniWriteFailed;
}

} // namespace tessamere
