#include "../format/format.h"
#include "../platform/platform.h"
#include "../platform/profile_string_writer.h"
#include "item_placement.h"
#include "item_read_back.h"
#include "write.h"

#include <cstring>
#include <optional>
#include <string>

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
    if (!ItemLineFits(key, text)) return IniWriteFailed;

    // Under the lock: the file as it is, where our placement puts the line
    // (or why it refuses), then what the platform's writer makes of a copy.
    FileReplacement file;
    std::string current;
    std::string placed;
    if (!file.OpenLocked(path) || !file.ReadContent(current) ||
        !PlaceItem(current, kSectionName, key, text, placed))
        return IniWriteFailed;
    std::optional<std::string> made;
    if (!RunProfileStringWriter(path, current, kSectionName, key, text, made)) return IniWriteFailed;
    // Content the platform's writer made is kept only when the readers read
    // it as they read the file, but for the key, which reads the new value.
    if (made && !ReadsBackOnly(current, *made, key, text)) return IniWriteFailed;
    return file.Commit(made ? *made : placed) ? IniOk : IniWriteFailed;
}

} // namespace tessamere
