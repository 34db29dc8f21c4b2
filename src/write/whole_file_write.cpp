#include "../echo/echo.h"
#include "../format/format.h"
#include "start_over.h"
#include "write.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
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

// Copies `text` to `out`, each line feed in it stored as CR LF; returns the
// end of the copy.
char *StoreFeeds(char *out, std::string_view text) {
    for (std::size_t feed; (feed = text.find('\n')) != std::string_view::npos;) {
        out = Copy(Copy(out, text.substr(0, feed)), kLineEnd);
        text.remove_prefix(feed + 1);
    }
    return Copy(out, text);
}

// StoreFeeds, where the text may hold a line feed (`feeds`); otherwise a copy.
char *Store(char *out, std::string_view text, bool feeds) {
    return feeds ? StoreFeeds(out, text) : Copy(out, text);
}

// Whether the line of a key of `keySize` bytes and a value of `valueSize`
// bytes fits the line capacity.
bool Fits(std::size_t keySize, std::size_t valueSize) {
    return keySize + kKeyValueSeparator.size() + valueSize <= kMaxLineLength;
}

// Where the zero-terminated `text` holds its first line feed, or its zero.
const char *FirstLineFeedOrEnd(const char *text) {
#if defined(__GLIBC__)
    return strchrnul(text, '\n');
#else
    return text + std::strcspn(text, "\n");
#endif
}

// The size of the zero-terminated `text`, with the bytes it takes in the
// file in `stored`; sets `feeds` when it holds a line feed. One search for
// the usual text, which holds none.
std::size_t Measure(const char *text, std::size_t &stored, bool &feeds) {
    const char *const stop = FirstLineFeedOrEnd(text);
    std::size_t size = static_cast<std::size_t>(stop - text);
    if (*stop == '\0') {
        stored = size;
        return size;
    }
    size += std::strlen(stop);
    stored = StoredSize({text, size}, feeds);
    return size;
}

// The sizes of a record's key and string value, as the check measured them.
struct MeasuredSizes {
    std::uint16_t key = 0;
    std::uint16_t value = 0;
};

// The records whose sizes the check keeps for the making, so that the first
// ones (all of a file of up to about 2 MiB) are measured once; 256 KiB.
constexpr std::int32_t kMeasured = 1 << 16;

// The room the file text needs (a number counted as its longest decimal, so
// that only the build formats it), or false when a record has a null key or
// value or its line would not fit the line capacity, so that nothing is
// written that the readers could not read back. Sets `feeds` when a key or value holds a line feed,
// and the sizes of the first records of a listed type in `measured`.
bool FileTextRoom(const IniItem *items, std::int32_t count, std::size_t &room, bool &feeds,
                  MeasuredSizes *measured) {
    char digits[kDecimalCapacity];
    room = kHeaderLine.size() + kLineEnd.size();
    const std::int32_t kept = std::min(count, kMeasured);
    for (std::int32_t i = 0; i < count; ++i) {
        const IniItem &item = items[i];
        if (!item.key || !item.value) return false;
        bool keyFeeds = false;
        std::size_t keyRoom;
        const std::size_t key = Measure(item.key, keyRoom, keyFeeds);
        std::size_t value = 0; // a string's
        std::size_t valueRoom = kDecimalCapacity;
        if (item.type == IniString) {
            value = Measure(static_cast<const char *>(item.value), valueRoom, feeds);
            if (!Fits(key, value)) return false;
        } else if (item.type != IniInt || !Fits(key, valueRoom)) {
            // A number or a word, which holds no line feed.
            std::string_view text;
            if (!FormatIniValue(item.type, item.value, digits, text)) {
                // Sizes for the making all the same, which reads them for a
                // record whose type the caller changed since.
                if (i < kept) measured[i] = {};
                continue;
            }
            if (!Fits(key, text.size())) return false;
            valueRoom = text.size();
        }
        feeds = feeds || keyFeeds;
        if (i < kept)
            measured[i] = {static_cast<std::uint16_t>(key), static_cast<std::uint16_t>(value)};
        room += keyRoom + kKeyValueSeparator.size() + valueRoom + kLineEnd.size();
    }
    return true;
}

// The longest line in the file: a line of the line capacity whose every byte
// is a line feed, each stored as CR LF, and its line end.
constexpr std::size_t kLongestStoredLine = 2 * kMaxLineLength + kLineEnd.size();

// The file text is made in blocks of this size at most, so that a call's
// memory stays bounded whatever the file's size.
constexpr std::size_t kBlock = 1 << 20;

static_assert(kBlock >= kHeaderLine.size() + kLineEnd.size() + kLongestStoredLine,
              "a block must hold the header and any one line");

// The longest echo line: a value that fills the line capacity, and its line feed.
constexpr std::size_t kLongestEchoLine = kMaxLineLength + 1;

static_assert(kLongestEchoLine <= UINT16_MAX, "an echo line's size must fit its record");

// The echo lines are made in runs of this size at most before they are
// written: small enough to stay in the cache.
constexpr std::size_t kEchoRun = 16 * 1024;

static_assert(kEchoRun >= kLongestEchoLine, "a run must hold any one echo line");

// The file text of the records, made a block at a time as the commit writes
// it. Each value is echoed the first time its line is made, in runs of lines
// made first and written after, all before the block goes to the commit; a
// commit that makes the text again echoes nothing more.
class FileText final : public ContentMaker {
public:
    // `room`, the text's size at most, sizes the block and the echo run (the
    // echo is shorter than the text); `measured` holds the sizes of the first
    // records. The run's line sizes, the block and the run's text are one
    // allocation, as small as the call.
    FileText(const IniItem *items, std::int32_t count, bool feeds, std::size_t room,
             std::unique_ptr<MeasuredSizes[]> measured)
        : items_(items), count_(std::max(count, 0)), feeds_(feeds), measured_(std::move(measured)),
          size_(std::min(room, kBlock)), runSize_(std::min(room, kEchoRun)),
          buffer_(std::make_unique_for_overwrite<std::uint16_t[]>(
              runSize_ + (size_ + runSize_) / sizeof(std::uint16_t) + 1)) {}

    bool MakeInto(ContentSink &sink) override {
        char *const start = Block();
        char *out = Copy(Copy(start, kHeaderLine), kLineEnd);
        for (std::int32_t next = 0;; out = start) {
            const std::int32_t from = next;
            out = Fill(out, next);
            if (next == count_) break;
            // A line that no block holds: a value the caller changed since
            // the check.
            if (next == from && out == start) return false;
            if (!sink.Take({start, static_cast<std::size_t>(out - start)})) return false;
        }
        return sink.Take({start, static_cast<std::size_t>(out - start)});
    }

    // Echoes the values that no making has reached, as a making would.
    void EchoRest() {
        if (echoed_ == count_) return;
        Echo echo;
        echo.KeepStream();
        for (; echoed_ < count_; ++echoed_)
            EchoValue(echo, items_[echoed_].type, items_[echoed_].value);
    }

private:
    // The bytes that the line of `key` and `value` takes in the file.
    std::size_t StoredLineSize(std::string_view key, std::string_view value) const {
        if (!feeds_) return key.size() + kKeyValueSeparator.size() + value.size() + kLineEnd.size();
        bool seen = false;
        return StoredSize(key, seen) + kKeyValueSeparator.size() + StoredSize(value, seen) +
               kLineEnd.size();
    }

    // Adds the lines of the records from `next` on to the block at `out`
    // while they fit, echoing the values not echoed yet; returns the end.
    char *Fill(char *out, std::int32_t &next) {
        char digits[kDecimalCapacity];
        char *const end = Block() + size_;
        const IniItem *const items = items_;
        const std::int32_t count = count_;
        const bool feeds = feeds_;
        const MeasuredSizes *const measured = measured_.get();
        const std::int32_t kept = std::min(count, kMeasured);
        const std::int32_t echoFrom = echoed_;
        std::uint16_t *const runSizes = buffer_.get(); // a line takes a byte at least
        char *const runText = end;
        char *const runEnd = runText + runSize_;
        std::uint16_t *sizeAt = runSizes; // the run's next line
        char *echoed = runText;           // and where its text goes
        std::optional<Echo> echo;
        const auto writeRun = [&] {
            if (!echo) {
                echo.emplace();
                echo->KeepStream();
            }
            echo->WriteEndedLines({runText, runSizes, static_cast<std::size_t>(sizeAt - runSizes)});
            sizeAt = runSizes;
            echoed = runText;
        };
        std::int32_t i = next;
        for (; i < count; ++i) {
            const IniItem &item = items[i];
            std::string_view value;
            std::string_view key;
            std::string_view formatted;
            // The sizes the check measured, where it kept them: the caller's
            // values are read once more, to be copied.
            if (i < kept && item.type == IniString) {
                value = {static_cast<const char *>(item.value), measured[i].value};
                key = {item.key, measured[i].key};
            } else {
                if (!FormatIniValue(item.type, item.value, digits, formatted)) continue;
                value = formatted;
                key = i < kept ? std::string_view(item.key, measured[i].key) : item.key;
                // Measured again: a line that the caller made too long since
                // the check goes into no block.
                if (!Fits(key.size(), value.size())) break;
            }
            // Any line fits while the longest does; near the block's end,
            // this one's size is counted.
            const std::size_t left = static_cast<std::size_t>(end - out);
            if (left < kLongestStoredLine && StoredLineSize(key, value) > left) break;
            out = Copy(Store(Copy(Store(out, key, feeds), kKeyValueSeparator), value, feeds),
                       kLineEnd);
            if (i >= echoFrom) {
                // A run as long as the whole echo never fills.
                if (sizeAt != runSizes &&
                    static_cast<std::size_t>(runEnd - echoed) < kLongestEchoLine)
                    writeRun();
                const std::string_view text = EchoedText(item.type, item.value, value);
                echoed = Copy(echoed, text);
                *echoed++ = '\n';
                *sizeAt++ = static_cast<std::uint16_t>(text.size() + 1);
            }
        }
        next = i;
        echoed_ = std::max(echoFrom, i);
        if (sizeAt != runSizes) writeRun();
        return out;
    }

    const IniItem *items_;
    std::int32_t count_;
    bool feeds_; // a key or value holds a line feed
    std::unique_ptr<MeasuredSizes[]> measured_;
    std::int32_t echoed_ = 0; // the records before this one are echoed
    // The block, after the run's line sizes.
    char *Block() { return reinterpret_cast<char *>(buffer_.get() + runSize_); }

    std::size_t size_;    // of the block
    std::size_t runSize_; // of the echo run's text
    std::unique_ptr<std::uint16_t[]> buffer_;
};

} // namespace

IniResult WriteItems(const char *path, const IniItem *items, std::int32_t count) {
    std::size_t room = 0;
    bool feeds = false; // a key or value holds a line feed
    auto measured = std::make_unique_for_overwrite<MeasuredSizes[]>(
        static_cast<std::size_t>(std::clamp(count, std::int32_t{0}, kMeasured)));
    if (!FileTextRoom(items, count, room, feeds, measured.get())) return IniBadArgument;
    // The text is made once the file is open, and made again for each commit.
    std::optional<FileText> text;
    const WriteEnd end = WriteStartingOver(path, [&](FileReplacement &target) {
        if (!text) text.emplace(items, count, feeds, room, std::move(measured));
        return target.Commit(*text);
    });
    if (end == WriteEnd::Refused) return IniOpenFailed;
    if (end == WriteEnd::Busy) return IniWriteFailed;
    // A commit that failed before it made the whole text still echoes every value.
    text->EchoRest();
    return end == WriteEnd::Written ? IniOk : IniWriteFailed;
}

} // namespace tessamere
