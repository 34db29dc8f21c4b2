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

// Whether the line of `key` and a value of `valueSize` bytes fits the line
// capacity.
bool Fits(std::string_view key, std::size_t valueSize) {
    return key.size() + kKeyValueSeparator.size() + valueSize <= kMaxLineLength;
}

// The room the file text needs (a number counted as its longest decimal, so
// that only the build formats it), or false when a record's line would not
// fit the line capacity, so that nothing is written that the readers could
// not read back. Sets `feeds` when a key or value holds a line feed.
bool FileTextRoom(const IniItem *items, std::int32_t count, std::size_t &room, bool &feeds) {
    char digits[kDecimalCapacity];
    room = kHeaderLine.size() + kLineEnd.size();
    for (std::int32_t i = 0; i < count; ++i) {
        const std::string_view key = items[i].key;
        std::string_view value;
        std::size_t valueRoom = kDecimalCapacity;
        if (items[i].type != IniInt || !Fits(key, valueRoom)) {
            if (!FormatIniValue(items[i].type, items[i].value, digits, value)) continue;
            if (!Fits(key, value.size())) return false;
            valueRoom = StoredSize(value, feeds);
        }
        room += StoredSize(key, feeds) + kKeyValueSeparator.size() + valueRoom + kLineEnd.size();
    }
    return true;
}

// Builds the file text into `out` and echoes each value as it goes, each
// formatted once; returns the text's end.
char *BuildAndEcho(const IniItem *items, std::int32_t count, bool feeds, char *out) {
    char digits[kDecimalCapacity];
    Echo echo;
    echo.KeepStream();
    out = Copy(Copy(out, kHeaderLine), kLineEnd);
    for (std::int32_t i = 0; i < count; ++i) {
        const IniItem &item = items[i];
        std::string_view value;
        if (!FormatIniValue(item.type, item.value, digits, value)) continue;
        out = Store(Copy(Store(out, item.key, feeds), kKeyValueSeparator), value, feeds);
        out = Copy(out, kLineEnd);
        EchoWrittenValue(echo, item.type, item.value, value);
    }
    return out;
}

} // namespace

IniResult WriteItems(const char *path, const IniItem *items, std::int32_t count) {
    std::size_t room = 0;
    bool feeds = false; // a key or value holds a line feed
    if (!FileTextRoom(items, count, room, feeds)) return IniBadArgument;
    FileReplacement target;
    FileReplacement::Opened opened = target.Open(path);
    if (opened == FileReplacement::Opened::Refused) return IniOpenFailed;
    if (opened == FileReplacement::Opened::Busy) return IniWriteFailed;
    // In one allocation, sized before it is built.
    std::unique_ptr<char[]> file = std::make_unique_for_overwrite<char[]>(room);
    const std::string_view text(
        file.get(),
        static_cast<std::size_t>(BuildAndEcho(items, count, feeds, file.get()) - file.get()));
    // Another program's file that took the place since the open is replaced in turn.
    for (int attempt = 0; attempt < kWriteAttempts; ++attempt) {
        if (attempt > 0 && target.Open(path) != FileReplacement::Opened::Yes) break;
        FileReplacement::Committed committed = target.Commit(text);
        if (committed != FileReplacement::Committed::Superseded)
            return committed == FileReplacement::Committed::Yes ? IniOk : IniWriteFailed;
    }
    return IniWriteFailed;
}

} // namespace tessamere
