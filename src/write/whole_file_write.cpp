#include "../echo/echo.h"
#include "../format/format.h"
#include "../platform/platform.h"
#include "write.h"

#include <string>

namespace tessamere {

namespace {

// Appends `text`, each line feed in it stored as CR LF.
void AppendLines(std::string &file, std::string_view text) {
    for (std::size_t feed; (feed = text.find('\n')) != std::string_view::npos;) {
        file.append(text.substr(0, feed)).append(kLineEnd);
        text.remove_prefix(feed + 1);
    }
    file.append(text);
}

// The whole file text, or false when a record's line would not fit the line
// capacity, so that nothing is written that the readers could not read back.
bool BuildFileText(const IniItem *items, std::int32_t count, std::string &file) {
    file.append(kHeaderLine).append(kLineEnd);
    for (std::int32_t i = 0; i < count; ++i) {
        char digits[kDecimalCapacity];
        std::string_view value;
        if (!FormatIniValue(items[i].type, items[i].value, digits, value)) continue;
        std::string_view key = items[i].key;
        if (key.size() + kKeyValueSeparator.size() + value.size() > kMaxLineLength) return false;
        AppendLines(file, key);
        file.append(kKeyValueSeparator);
        AppendLines(file, value);
        file.append(kLineEnd);
    }
    return true;
}

} // namespace

IniResult WriteItems(const char *path, const IniItem *items, std::int32_t count) {
    std::string file;
    if (!BuildFileText(items, count, file)) return IniBadArgument;
    FileReplacement target;
    if (!target.Open(path, false)) return IniOpenFailed;
    Echo echo;
    for (std::int32_t i = 0; i < count; ++i)
        EchoValue(echo, items[i].type, items[i].value);
    return target.Commit(file) ? IniOk : IniWriteFailed;
}

} // namespace tessamere
