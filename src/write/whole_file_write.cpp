#include "../echo/echo.h"
#include "../format/format.h"
#include "../platform/file_replacement.h"
#include "write.h"

#include <cstring>
#include <memory>
#include <string_view>

namespace tessamere {

namespace {

// The number of bytes `text` takes in the file, each line feed in it stored
// as CR LF; sets `feeds` when it holds one.
std::size_t StoredSize(std::string_view text, bool &feeds) {
    std::size_t size = text.size();
    const char *end = text.data() + text.size();
    for (const char *at = text.data();
         (at = static_cast<const char *>(
              std::memchr(at, '\n', static_cast<std::size_t>(end - at)))) != nullptr;
         ++at) {
        size += kLineEnd.size() - 1;
        feeds = true;
    }
    return size;
}

char *Copy(char *out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

// Copies `text` to `out`, each line feed in it stored as CR LF, looked for
// only when the text may hold one (`feeds`); returns the end of the copy.
char *Store(char *out, std::string_view text, bool feeds) {
    if (!feeds) return Copy(out, text);
    for (std::size_t feed; (feed = text.find('\n')) != std::string_view::npos;) {
        out = Copy(Copy(out, text.substr(0, feed)), kLineEnd);
        text.remove_prefix(feed + 1);
    }
    return Copy(out, text);
}

// The item's line parts, or false for a record of an unlisted type.
bool ItemParts(const IniItem &item, char *digits, std::string_view &key, std::string_view &value) {
    if (!FormatIniValue(item.type, item.value, digits, value)) return false;
    key = item.key;
    return true;
}

// The file text, in one allocation sized before it is built, or false when a
// record's line would not fit the line capacity, so that nothing is written
// that the readers could not read back.
bool BuildFileText(const IniItem *items, std::int32_t count, std::unique_ptr<char[]> &file,
                   std::size_t &size) {
    char digits[kDecimalCapacity];
    std::string_view key, value;
    bool feeds = false; // a key or value holds a line feed
    std::size_t room = kHeaderLine.size() + kLineEnd.size();
    for (std::int32_t i = 0; i < count; ++i) {
        // A number counts as room for its longest decimal, so that only the build
        // formats it.
        std::size_t valueRoom = kDecimalCapacity;
        if (items[i].type == IniInt)
            key = items[i].key;
        else if (ItemParts(items[i], digits, key, value))
            valueRoom = StoredSize(value, feeds);
        else
            continue;
        room += StoredSize(key, feeds) + kKeyValueSeparator.size() + valueRoom + kLineEnd.size();
    }
    file = std::make_unique_for_overwrite<char[]>(room);
    char *out = Copy(Copy(file.get(), kHeaderLine), kLineEnd);
    for (std::int32_t i = 0; i < count; ++i) {
        if (!ItemParts(items[i], digits, key, value)) continue;
        if (key.size() + kKeyValueSeparator.size() + value.size() > kMaxLineLength) return false;
        out = Store(Copy(Store(out, key, feeds), kKeyValueSeparator), value, feeds);
        out = Copy(out, kLineEnd);
    }
    size = static_cast<std::size_t>(out - file.get());
    return true;
}

} // namespace

IniResult WriteItems(const char *path, const IniItem *items, std::int32_t count) {
    std::unique_ptr<char[]> file;
    std::size_t size = 0;
    if (!BuildFileText(items, count, file, size)) return IniBadArgument;
    FileReplacement target;
    FileReplacement::Opened opened = target.Open(path);
    if (opened == FileReplacement::Opened::Refused) return IniOpenFailed;
    if (opened == FileReplacement::Opened::Busy) return IniWriteFailed;
    // The echo, once, while the disk takes the new content when the commit
    // allows, else after it.
    bool echoed = false;
    auto echoValues = [&] {
        if (echoed) return;
        echoed = true;
        Echo echo;
        for (std::int32_t i = 0; i < count; ++i)
            EchoValue(echo, items[i].type, items[i].value);
    };
    // Another program's file that took the place since the open is replaced in turn.
    IniResult result = IniWriteFailed;
    for (int attempt = 0; attempt < kWriteAttempts; ++attempt) {
        if (attempt > 0 && target.Open(path) != FileReplacement::Opened::Yes) break;
        FileReplacement::Committed committed =
            target.Commit(std::string_view(file.get(), size), echoValues);
        if (committed != FileReplacement::Committed::Superseded) {
            if (committed == FileReplacement::Committed::Yes) result = IniOk;
            break;
        }
    }
    echoValues();
    return result;
}

} // namespace tessamere
