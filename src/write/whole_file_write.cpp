#include "../echo/echo.h"
#include "../format/format.h"
#include "../format/text_copy.h"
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

// The key size of a record that the check made or measured no line for: one
// of an unlisted type.
constexpr std::uint16_t kNoLine = UINT16_MAX;

// Set in the value size of a record that the check measured as a string: a
// caller thread may change a record's type after the check, and the making
// trusts a string's size only where the check measured one.
constexpr std::uint16_t kStringSize = 0x8000;

static_assert(kMaxLineLength < kStringSize, "a line's size must leave the mark free");

// The sizes of a record's key and value as the check measured them: a
// string's, and for a record of the first block its value text's.
struct MeasuredSizes {
    std::uint16_t key = 0;
    std::uint16_t value = 0; // kStringSize set for a string's

    static MeasuredSizes Of(std::size_t key, std::size_t value, IniValueType type) {
        return {static_cast<std::uint16_t>(key),
                static_cast<std::uint16_t>(value | (type == IniString ? kStringSize : 0))};
    }
    std::size_t Value() const { return value & ~kStringSize; }
    bool OfString() const { return (value & kStringSize) != 0; }
};

// The records whose sizes the check keeps for the making, so that the first
// ones (all of a file of up to about 2 MiB) are measured once; 256 KiB.
constexpr std::int32_t kMeasured = 1 << 16;

// The file text is made in blocks of this size at most, so that a call's
// memory stays bounded whatever the file's size.
constexpr std::size_t kBlock = 1 << 20;

// The longest line without a line feed in it, and its line end.
constexpr std::size_t kLongestPlainLine = kMaxLineLength + kLineEnd.size();

// The longest key that leaves room on its line for a value.
constexpr std::size_t kLongestKey = kMaxLineLength - kKeyValueSeparator.size();

static_assert(kLongestKey < kNoLine, "a key's size must not be taken for no line");

// A line's size as the first block's room counts it before it grows, and
// the count of them that fill a block with the header.
constexpr std::size_t kUsualLine = 64;
constexpr std::int32_t kBlockLines = kBlock / kUsualLine;

// The first block of the file text, made as the records are checked, so that
// the caller's values of a file that fits it are read once: the header and
// the lines of the first records, up to one with a line feed in it, kBlock
// bytes at most.
class FirstBlock {
public:
    // Room for `count` lines of a usual size, to begin with.
    explicit FirstBlock(std::int32_t count)
        : capacity_(
              std::min(kBlock, kHeaderLine.size() + kLineEnd.size() +
                                   static_cast<std::size_t>(std::clamp(count, 0, kBlockLines)) *
                                       kUsualLine)),
          text_(Allocation(capacity_)) {
        Add(static_cast<std::size_t>(Copy(Copy(End(), kHeaderLine), kLineEnd) - End()));
    }

    // Whether room is left for one more line, the block grown if it must be.
    bool TakesLine() {
        if (size_ < capacity_) return true;
        if (capacity_ == kBlock) return false;
        // The text may have passed the capacity by a line.
        const std::size_t capacity = std::min(kBlock, 2 * std::max(capacity_, size_));
        auto text = Allocation(capacity);
        std::memcpy(text.get(), text_.get(), size_);
        text_ = std::move(text);
        capacity_ = capacity;
        return true;
    }

    // Where the next line goes, with room for any line and kCopySlack bytes
    // after.
    char *End() { return text_.get() + size_; }
    // Adds the line of `size` bytes at End(), unless the block would pass
    // kBlock bytes.
    bool Add(std::size_t size) {
        if (size_ + size > kBlock) return false;
        size_ += size;
        return true;
    }
    std::string_view Text() const { return {text_.get(), size_}; }
    char *Bytes() { return text_.get(); }

    // The block's memory for the blocks after it, `size` bytes at least; it
    // then holds no record's line.
    char *Reuse(std::size_t size) {
        if (capacity_ + kLongestPlainLine + kCopySlack < size) {
            text_ = std::make_unique_for_overwrite<char[]>(size);
            capacity_ = size;
        }
        size_ = 0;
        records = 0;
        return text_.get();
    }

    // The records whose lines the block holds, from the first.
    std::int32_t records = 0;

private:
    // A block's memory: room for text up to `capacity`, a line past it and
    // the copy's slack after that.
    static std::unique_ptr<char[]> Allocation(std::size_t capacity) {
        return std::make_unique_for_overwrite<char[]>(capacity + kLongestPlainLine + kCopySlack);
    }

    std::size_t capacity_; // the text's, before the block grows
    std::size_t size_ = 0;
    std::unique_ptr<char[]> text_;
};

// Adds the line of `item` to the first block, its key and value read once;
// `item` has a key and a value. False when its key or value holds a line
// feed or the block is full, with nothing added; sets `bad` when the line
// would not fit the line capacity. A record of an unlisted type adds nothing.
bool AddFirstLine(FirstBlock &first, const IniItem &item, MeasuredSizes &sizes, bool &bad) {
    char digits[kDecimalCapacity];
    std::string_view word; // a number's or a boolean's text
    if (item.type != IniString && !FormatIniValue(item.type, item.value, digits, word)) {
        sizes = {kNoLine, 0};
        return true;
    }
    char *const line = first.End();
    const std::size_t key = CopyToFeedOrEnd(line, item.key, kLongestKey + 1);
    if (key > kLongestKey) return !(bad = true);
    if (item.key[key] != '\0') return false;
    char *const valueAt = Copy(line + key, kKeyValueSeparator);
    std::size_t value = word.size();
    if (item.type == IniString) {
        const char *const text = static_cast<const char *>(item.value);
        value = CopyToFeedOrEnd(valueAt, text, kLongestKey - key + 1);
        if (value <= kLongestKey - key && text[value] != '\0') return false;
    } else {
        Copy(valueAt, word);
    }
    if (!Fits(key, value)) return !(bad = true);
    Copy(valueAt + value, kLineEnd);
    sizes = MeasuredSizes::Of(key, value, item.type);
    return first.Add(key + kKeyValueSeparator.size() + value + kLineEnd.size());
}

// The room the file text needs (a number past the first block counted as its
// longest decimal, so that only the build formats it; in 64 bits, as a text
// may pass 4 GiB on a 32-bit system), or false when a record has a null key
// or value or its line would not fit the line capacity, so that nothing is
// written that the readers could not read back. The first records' lines go
// into `first` as they are checked. Sets `feeds` when a key or value holds a
// line feed, and the sizes of the first records in `measured`.
bool CheckRecords(const IniItem *items, std::int32_t count, FirstBlock &first, std::uint64_t &room,
                  bool &feeds, MeasuredSizes *measured) {
    char digits[kDecimalCapacity];
    const std::int32_t kept = std::min(count, kMeasured);
    std::int32_t i = 0;
    for (bool bad = false; i < kept && first.TakesLine(); ++i) {
        if (!items[i].key || !items[i].value) return false;
        if (!AddFirstLine(first, items[i], measured[i], bad)) {
            if (bad) return false;
            break;
        }
    }
    first.records = i;
    room = first.Text().size();
    for (; i < count; ++i) {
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
                if (i < kept) measured[i] = {kNoLine, 0};
                continue;
            }
            if (!Fits(key, text.size())) return false;
            valueRoom = text.size();
        }
        feeds = feeds || keyFeeds;
        if (i < kept) measured[i] = MeasuredSizes::Of(key, value, item.type);
        room += keyRoom + kKeyValueSeparator.size() + valueRoom + kLineEnd.size();
    }
    return true;
}

// The longest line in the file: a line of the line capacity whose every byte
// is a line feed, each stored as CR LF, and its line end.
constexpr std::size_t kLongestStoredLine = 2 * kMaxLineLength + kLineEnd.size();

static_assert(kBlock >= kHeaderLine.size() + kLineEnd.size() + kLongestStoredLine,
              "a block must hold the header and any one line");

// The longest echo line: a value that fills the line capacity, and its line feed.
constexpr std::size_t kLongestEchoLine = kMaxLineLength + 1;

static_assert(kLongestEchoLine <= UINT16_MAX, "an echo line's size must fit its record");

// The echo lines are made in runs of this size at most before they are
// written: small enough to stay in the cache.
constexpr std::size_t kEchoRun = 16 * 1024;

static_assert(kEchoRun >= kLongestEchoLine, "a run must hold any one echo line");

// Echo lines made one after another into a run and written together when it
// is full or finished, in order; a run as long as the whole echo never fills.
class EchoRun {
public:
    // `sizes` has room for a line size per byte of `text`, which holds `size`
    // bytes.
    EchoRun(std::uint16_t *sizes, char *text, std::size_t size)
        : sizes_(sizes), sizeAt_(sizes), text_(text), at_(text), end_(text + size) {}

    void Add(std::string_view line) {
        if (sizeAt_ != sizes_ && static_cast<std::size_t>(end_ - at_) < kLongestEchoLine) Write();
        at_ = Copy(at_, line);
        *at_++ = '\n';
        *sizeAt_++ = static_cast<std::uint16_t>(line.size() + 1);
    }

    void Finish() {
        if (sizeAt_ != sizes_) Write();
    }

private:
    void Write() {
        if (!echo_) {
            echo_.emplace();
            echo_->KeepStream();
        }
        echo_->WriteEndedLines({text_, sizes_, static_cast<std::size_t>(sizeAt_ - sizes_)});
        sizeAt_ = sizes_;
        at_ = text_;
    }

    std::uint16_t *const sizes_;
    std::uint16_t *sizeAt_; // the next line's
    char *const text_;
    char *at_; // where the next line's text goes
    char *const end_;
    std::optional<Echo> echo_;
};

// The file text of the records, made a block at a time as the commit writes
// it: the first block as the records were checked, the rest as the commit
// takes them. Each value is echoed the first time its block is made: those of
// the first block from its own text once the commit has taken it, the others
// in runs of lines made first and written after, before their block goes to
// the commit; a commit that makes the text again echoes nothing more. A
// commit that writes the settings file itself makes the text once before, to
// count it, so that the echo comes before the file changes.
class FileText final : public ContentMaker {
public:
    // `room`, the text's size at most, sizes the block for the lines past the
    // first block (the first block's memory once it is written) and the echo
    // run (the echo is shorter than the text); `measured` holds the sizes of
    // the first records.
    FileText(const IniItem *items, std::int32_t count, bool feeds, std::uint64_t room,
             std::unique_ptr<MeasuredSizes[]> measured, FirstBlock first)
        : items_(items), count_(std::max(count, 0)), feeds_(feeds), measured_(std::move(measured)),
          first_(std::move(first)),
          size_(static_cast<std::size_t>(std::min<std::uint64_t>(room, kBlock))),
          runSize_(static_cast<std::size_t>(std::min<std::uint64_t>(room, kEchoRun))),
          run_(std::make_unique_for_overwrite<std::uint16_t[]>(
              runSize_ + (runSize_ + 1) / sizeof(std::uint16_t))) {}

    // Begins a commit, whose makings must each give as many bytes as its
    // first: a rewrite in place counts the text before it writes it, and a
    // caller thread may change a record in between.
    void StartCommit() { made_.reset(); }

    bool MakeInto(ContentSink &sink) override {
        CountingSink counting(sink);
        if (!Make(counting)) return false;
        if (made_ && *made_ != counting.size) return false;
        made_ = counting.size;
        return true;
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
    // Passes the bytes on, counting them.
    struct CountingSink final : ContentSink {
        explicit CountingSink(ContentSink &to) : to(to) {}
        bool Take(std::string_view bytes) override {
            size += bytes.size();
            return to.Take(bytes);
        }
        ContentSink &to;
        std::uint64_t size = 0;
    };

    // The making itself, into `sink` a block at a time.
    bool Make(ContentSink &sink) {
        Unshow();
        std::int32_t next = first_.records;
        if (next == count_ || next > 0) {
            const bool taken = sink.Take(first_.Text());
            EchoFirstBlock();
            if (next == count_ || !taken) return taken;
        }
        // Made again from the first record once the block's memory holds
        // other lines.
        shown_ = false;
        char *const start = first_.Reuse(size_);
        char *out = next > 0 ? start : Copy(Copy(start, kHeaderLine), kLineEnd);
        for (;; out = start) {
            const std::int32_t from = next;
            out = Fill(start, out, next);
            if (next == count_) break;
            // A line that no block holds: a value the caller changed since
            // the check.
            if (next == from && out == start) return false;
            if (!sink.Take({start, static_cast<std::size_t>(out - start)})) return false;
        }
        return sink.Take({start, static_cast<std::size_t>(out - start)});
    }

    // The bytes that the line of `key` and `value` takes in the file.
    std::size_t StoredLineSize(std::string_view key, std::string_view value) const {
        if (!feeds_) return key.size() + kKeyValueSeparator.size() + value.size() + kLineEnd.size();
        bool seen = false;
        return StoredSize(key, seen) + kKeyValueSeparator.size() + StoredSize(value, seen) +
               kLineEnd.size();
    }

    EchoRun Run() {
        return {run_.get(), reinterpret_cast<char *>(run_.get() + runSize_), runSize_};
    }

    // Calls `each` with the CR that ends the value of each of the first
    // block's lines, the value's size and the line's record.
    template <typename Each> void EachFirstValue(Each each) {
        // Kept in registers: the stores into the text could alias the members.
        const MeasuredSizes *const measured = measured_.get();
        const IniItem *const items = items_;
        const std::int32_t records = first_.records;
        char *line = first_.Bytes() + kHeaderLine.size() + kLineEnd.size();
        for (std::int32_t i = 0; i < records; ++i) {
            if (measured[i].key == kNoLine) continue;
            const std::size_t size = measured[i].Value();
            char *const end = line + measured[i].key + kKeyValueSeparator.size() + size;
            each(end, size, items[i]);
            line = end + kLineEnd.size();
        }
    }

    // Echoes the values of the first block's records from its own text, with
    // nothing copied, unless a making did: each line's CR becomes its value's
    // line feed, or a boolean's digit before the LF.
    void EchoFirstBlock() {
        if (echoed_ >= first_.records) return;
        // A run's line sizes, then the bytes before each of its lines; the
        // text holds the header at least, so a run holds a line.
        const std::size_t most = runSize_ / 2;
        std::uint16_t *const sizes = run_.get();
        std::uint16_t *const gaps = sizes + most;
        std::optional<Echo> echo;
        const char *base = first_.Text().data(); // the run's lines lie after it
        const char *after = base;                // the end of the last line
        std::size_t lines = 0;
        const auto write = [&] {
            if (!echo) {
                echo.emplace();
                echo->KeepStream();
            }
            echo->WriteEndedLines({base, sizes, lines, gaps});
            base = after;
            lines = 0;
        };
        EachFirstValue([&](char *end, std::size_t size, const IniItem &item) {
            const char *line = end - size;
            const std::string_view shown = EchoedText(item.type, item.value, {line, size});
            if (shown.data() != line) {
                // A boolean's digit, which is not the word in the text.
                *end = shown.front();
                line = end;
                size = 1;
            } else {
                *end = '\n';
            }
            gaps[lines] = static_cast<std::uint16_t>(line - after);
            sizes[lines++] = static_cast<std::uint16_t>(size + 1);
            after = line + size + 1;
            if (lines == most) write();
        });
        if (lines > 0) write();
        shown_ = true;
        echoed_ = first_.records;
    }

    // Puts back the CRs that the echo took from the first block's text.
    void Unshow() {
        if (!shown_) return;
        EachFirstValue([](char *end, std::size_t, const IniItem &) { *end = '\r'; });
        shown_ = false;
    }

    // Adds the lines of the records from `next` on to the block at `start`,
    // from `out`, while they fit, echoing the values not echoed yet; returns
    // the end.
    char *Fill(char *start, char *out, std::int32_t &next) {
        char digits[kDecimalCapacity];
        char *const end = start + size_;
        const IniItem *const items = items_;
        const std::int32_t count = count_;
        const bool feeds = feeds_;
        const MeasuredSizes *const measured = measured_.get();
        const std::int32_t kept = std::min(count, kMeasured);
        const std::int32_t echoFrom = echoed_;
        EchoRun run = Run();
        std::int32_t i = next;
        for (; i < count; ++i) {
            const IniItem &item = items[i];
            std::string_view value;
            std::string_view key;
            std::string_view formatted;
            // The sizes the check measured, where it kept them: the caller's
            // values are read once more, to be copied.
            if (i < kept && item.type == IniString && measured[i].OfString()) {
                value = {static_cast<const char *>(item.value), measured[i].Value()};
                key = {item.key, measured[i].key};
            } else {
                if (!FormatIniValue(item.type, item.value, digits, formatted)) continue;
                value = formatted;
                key = i < kept && measured[i].key != kNoLine
                          ? std::string_view(item.key, measured[i].key)
                          : item.key;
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
            if (i >= echoFrom) run.Add(EchoedText(item.type, item.value, value));
        }
        next = i;
        echoed_ = std::max(echoFrom, i);
        run.Finish();
        return out;
    }

    const IniItem *items_;
    std::int32_t count_;
    bool feeds_; // a key or value holds a line feed
    std::unique_ptr<MeasuredSizes[]> measured_;
    FirstBlock first_;
    std::int32_t echoed_ = 0;           // the records before this one are echoed
    bool shown_ = false;                // the first block's text holds its echo lines
    std::optional<std::uint64_t> made_; // the bytes of the commit's first making
    std::size_t size_;                  // of a block past the first
    std::size_t runSize_;               // of the echo run's text
    // The run's line sizes, then its text.
    std::unique_ptr<std::uint16_t[]> run_;
};

} // namespace

IniResult WriteItems(const char *path, const IniItem *items, std::int32_t count) {
    std::uint64_t room = 0;
    bool feeds = false; // a key or value holds a line feed
    auto measured = std::make_unique_for_overwrite<MeasuredSizes[]>(
        static_cast<std::size_t>(std::clamp(count, std::int32_t{0}, kMeasured)));
    FirstBlock first(count);
    if (!CheckRecords(items, count, first, room, feeds, measured.get())) return IniBadArgument;
    // The text is made once the file is open, and made again for each commit.
    std::optional<FileText> text;
    const WriteEnd end = WriteStartingOver(path, [&](FileReplacement &target) {
        if (!text) text.emplace(items, count, feeds, room, std::move(measured), std::move(first));
        text->StartCommit();
        return target.Commit(*text);
    });
    if (end == WriteEnd::Refused) return IniOpenFailed;
    if (end == WriteEnd::Busy) return IniWriteFailed;
    // A commit that failed before it made the whole text still echoes every value.
    text->EchoRest();
    return end == WriteEnd::Written ? IniOk : IniWriteFailed;
}

} // namespace tessamere
