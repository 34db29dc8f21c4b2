#include "../echo/echo.h"
#include "../format/format.h"
#include "../platform/file_replacement.h"
#include "write.h"

#include <string>

namespace tessamere {

namespace {

// The number of bytes `text` takes in the file, each line feed in it stored as CR LF.
std::size_t StoredSize(std::string_view text) {
    std::size_t size = text.size();
    for (char byte : text)
        size += byte == '\n' ? kLineEnd.size() - 1 : 0;
    return size;
}

// Appends `text`, each line feed in it stored as CR LF.
void AppendLines(std::string &file, std::string_view text) {
    for (std::size_t feed; (feed = text.find('\n')) != std::string_view::npos;) {
        file.append(text.substr(0, feed)).append(kLineEnd);
        text.remove_prefix(feed + 1);
    }
    file.append(text);
}

// The item's line parts, or false for a record of an unlisted type.
bool ItemParts(const IniItem &item, char *digits, std::string_view &key, std::string_view &value) {
    if (!FormatIniValue(item.type, item.value, digits, value)) return false;
    key = item.key;
    return true;
}

// The whole file text, sized once, or false when a record's line would not
// fit the line capacity, so that nothing is written that the readers could
// not read back.
bool BuildFileText(const IniItem *items, std::int32_t count, std::string &file) {
    char digits[kDecimalCapacity];
    std::string_view key, value;
    std::size_t size = kHeaderLine.size() + kLineEnd.size();
    for (std::int32_t i = 0; i < count; ++i) {
        if (!ItemParts(items[i], digits, key, value)) continue;
        if (key.size() + kKeyValueSeparator.size() + value.size() > kMaxLineLength) return false;
        size += StoredSize(key) + kKeyValueSeparator.size() + StoredSize(value) + kLineEnd.size();
    }
    file.reserve(size);
    file.append(kHeaderLine).append(kLineEnd);
    for (std::int32_t i = 0; i < count; ++i) {
        if (!ItemParts(items[i], digits, key, value)) continue;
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
    FileReplacement::Opened opened = target.Open(path);
    if (opened == FileReplacement::Opened::Refused) return IniOpenFailed;
    if (opened == FileReplacement::Opened::Busy) return IniWriteFailed;
    Echo echo;
    for (std::int32_t i = 0; i < count; ++i)
        EchoValue(echo, items[i].type, items[i].value);
    // Another program's file that took the place since the open is replaced in turn.
    for (int attempt = 0; attempt < kWriteAttempts; ++attempt) {
        if (attempt > 0 && target.Open(path) != FileReplacement::Opened::Yes) break;
        FileReplacement::Committed committed = target.Commit(file);
        if (committed != FileReplacement::Committed::Superseded)
            return committed == FileReplacement::Committed::Yes ? IniOk : IniWriteFailed;
    }
    return IniWriteFailed;
}

} // namespace tessamere
