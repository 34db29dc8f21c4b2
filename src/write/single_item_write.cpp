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
        if (formatted.size() > kMaxLineLength - kItemValuePrefix.size()) return IniBadArgument;
        std::memcpy(text, kItemValuePrefix.data(), kItemValuePrefix.size());
        std::memcpy(text + kItemValuePrefix.size(), formatted.data(), formatted.size());
    }
    return WritePrivateProfileStringA(kSectionName, key, text, path) == 1 ? IniOk : IniWriteFailed;
}

} // namespace tessamere
