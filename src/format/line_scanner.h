// The line scanner: how the bytes of a settings file become line texts, in
// blocks, one search per run of 64 bytes, with the search family the CPU has.
#pragma once

#include "byte_search.h"
#include "byte_source.h"
#include "text_rules.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tessamere {

// How a scanner looks for line ends: with AVX2 (`Wide`, where the CPU has it;
// elsewhere as `Vector`), with SSE2 (`Vector`, where the CPU has it; elsewhere
// as `Portable`), or the portable word test (the same lines every way).
enum class LineSearch { Wide, Vector, Portable };

// The quickest search this CPU has.
LineSearch BestLineSearch();

// The length of the line text from `start` to the line feed at `feed`, without
// the CR of a CR LF.
inline std::size_t LengthBeforeLineEnd(const char *start, const char *feed) {
    std::size_t length = static_cast<std::size_t>(feed - start);
    return length > 0 && feed[-1] == '\r' ? length - 1 : length;
}

// What a line the caller must be asked about starts with: `plain`, or
// `first` with `last` `lastAt` bytes on (0 for no such test). A line that
// does not is passed over unseen, with the lines around it, a run of 64 bytes
// at a time. `first` and `last` stand for each byte whose value with bit 0x20
// set equals them (so both cases of a letter, and a few more bytes).
struct LineHeads {
    bool any = true; // every line is asked about
    char first = 0;
    char plain = 0;
    char last = 0;
    std::size_t lastAt = 0; // below kSearchRun

    // Whether the line at `line` (before `end`) may be one to ask about.
    bool Holds(const char *line, const char *end) const {
        if (any || *line == plain) return true;
        if ((*line | 0x20) != first) return false;
        return static_cast<std::size_t>(end - line) <= lastAt || (line[lastAt] | 0x20) == last;
    }
};

// Turns the bytes of a settings file into line texts. Reads the source in
// blocks and looks at each byte once: one search per run of 64 bytes finds its
// line feeds, NULs and end-of-file mark together. A line that fits in a block
// is handed out in place, one that crosses blocks is gathered in a line
// buffer. Memory is fixed by the block size.
class LineScanner {
public:
    // `block` must stay valid for the scanner's life and hold `blockSize` bytes.
    LineScanner(ByteSource &source, char *block, std::size_t blockSize,
                LineSearch search = BestLineSearch());

    // Hands the lines that ReadIniLine yields, in turn, to `take` (a callable
    // of std::string_view, valid until the scanner moves on) until it returns
    // true; then returns true, or false once the text has no more lines.
    // `take` must refuse every line that does not start as `heads` says; most
    // of those it is never shown. `passOver` is asked first, for most other
    // lines, with the line's bytes from its first to its line feed (CR and LF
    // included, no NUL or end-of-file mark among them, and more than the
    // capacity when the line is over-long), and may spare `take` a line it
    // would refuse: it must return true only for such lines.
    template <typename PassOver, typename Take>
    bool ScanLines(LineHeads heads, PassOver passOver, Take take);

    // Takes the `got` bytes that the caller read from the source into the
    // block as the next block, as the scanner's own read would: false, and
    // the end of the text, for none. Lets the caller make the read itself.
    bool TakeBlock(std::size_t got);

    // Goes back to the source's first byte. When the whole text lay in the
    // block, it is scanned again without reading the source: one snapshot.
    void Rewind();

    // Where in the source the next line starts: after the last line handed
    // out and its line end, or at the end-of-file mark once it is met.
    std::size_t Offset() const { return blockStart_ + static_cast<std::size_t>(at_.pos - block_); }

private:
    // Where the scan stands in the block; a copy lives in registers while
    // lines are handed out.
    struct Cursor {
        const char *pos;     // next unread byte
        const char *end;     // end of the valid bytes
        const char *run;     // the run of bytes that the marks describe
        const char *looked;  // end of the bytes searched so far
        std::uint64_t feeds; // line feeds in the run not taken yet, bit i for run[i]
        std::uint64_t stops; // NULs and end-of-file marks in the run not taken yet
    };

    // Searches the run of up to 64 bytes after `at.looked` with the search
    // family `Runs` (byte_search.h). The block's memory ends at `room`: a
    // short run at the end of the text is searched whole where the block
    // holds 64 bytes from its start.
    template <typename Runs> static void SearchWith(Cursor &at, const char *room);
    // The first line feed, NUL or end-of-file mark at or after `at.pos` that
    // is not taken yet, or `at.end` when the rest of the block holds none.
    template <typename Runs> static const char *NextMarkWith(Cursor &at);
    // NextMarkWith for the search `search`.
    static const char *NextMark(Cursor &at, LineSearch search);
#if defined(TESSAMERE_HAVE_AVX2)
    TESSAMERE_AVX2 static const char *NextMarkAvx2(Cursor &at);
#endif
    TESSAMERE_SSE2 static const char *NextMarkVector(Cursor &at);
    // From the line at `at.pos`, which `heads` does not hold, to the next
    // line that may start as `heads` says, a run of 64 bytes at a time: stops
    // at a run that holds a NUL or an end-of-file mark, at the block's end,
    // and at a run whose bytes, the byte after them and `lastAt` more, the
    // block's memory does not hold.
    template <typename Runs>
    static void PassOverUnheld(Cursor &at, LineHeads heads, const char *room);
    // From the line at `at.pos`, which goes on at `at.looked`, the first run
    // of 64 bytes there with a line that may start as `heads` says after one
    // of its line feeds, or with a NUL or an end-of-file mark: one test a
    // run, over the runs whose tested bytes all lie before `at.end`. True
    // when such a run is met: the cursor then holds its marks, and `at.pos`
    // the line to look at. Otherwise the cursor stands at the first run not
    // tested, with `at.pos` at the line it is in.
    template <typename Runs> static bool PassOverWholeRuns(Cursor &at, LineHeads heads);
    // Where the line that goes on at `run` starts, for PassOverWholeRuns: after
    // the last line feed in the runs from `at.looked` to `run`, or at `at.pos`.
    template <typename Runs> static const char *LineAt(const Cursor &at, const char *run);
    // Whether the block's memory holds the bytes that PassOverUnheld tests in
    // the run.
    static bool RunFits(const Cursor &at, LineHeads heads, const char *room) {
        return static_cast<std::size_t>(room - at.run) >= kSearchRun + 1 + heads.lastAt;
    }
    // ScanLines with the search family `Runs`: the one loop, compiled once
    // per family, so that the search is inlined into it.
    template <typename Runs, typename PassOver, typename Take>
    bool ScanLinesWith(LineHeads heads, PassOver &passOver, Take &take);
#if defined(TESSAMERE_HAVE_AVX2)
    template <typename PassOver, typename Take>
    TESSAMERE_AVX2 bool ScanLinesAvx2(LineHeads heads, PassOver &passOver, Take &take);
#endif
    template <typename PassOver, typename Take>
    TESSAMERE_SSE2 bool ScanLinesVector(LineHeads heads, PassOver &passOver, Take &take);
    // Takes the mark that NextMark gave.
    static void TakeMark(Cursor &at) {
        std::uint64_t rest = (at.feeds | at.stops) & ((at.feeds | at.stops) - 1);
        at.feeds &= rest;
        at.stops &= rest;
    }
    // The first line feed at or after the position, or the end of the block:
    // NULs on the way are taken and the first of them kept in `firstNul`; an
    // end-of-file mark ends the text there.
    const char *NextLineEnd(const char *&firstNul);
    bool Fill();
    // The next line when it is not a plain one whole in the block: it crosses
    // blocks, is over-long, holds a NUL or meets the end-of-file mark.
    bool ReadAnyLine(std::string_view &line);

    ByteSource &source_;
    char *block_;
    std::size_t blockSize_;
    std::size_t blockStart_ = 0; // offset of the block's first byte in the source
    Cursor at_;
    LineSearch search_;  // how runs are searched; Wide only where the CPU has it
    bool atEnd_ = false; // end of file, end-of-file mark or read failure met
    char gathered_[kLineCapacity + 1];
};

// The vector search of this target.
#if defined(TESSAMERE_HAVE_SSE2)
using VectorSearch = Sse2Search;
#else
using VectorSearch = PortableSearch;
#endif

// Always inlined, so that a caller compiled for AVX2 inlines the AVX2 search.
template <typename Runs>
[[gnu::always_inline]] inline void LineScanner::SearchWith(Cursor &at, const char *room) {
    // Inside a long line: pass over the runs that hold no byte as low as a
    // mark first.
    const char *run = Runs::PassOverRunsAbove(at.looked, at.end, kEndOfFileMark + 1);
    std::size_t left = static_cast<std::size_t>(at.end - run);
    std::size_t count = left < kSearchRun ? left : kSearchRun;
    RunBits bits;
    if (count == kSearchRun) {
        bits = Runs::Find(run, '\n', '\0', kEndOfFileMark);
    } else if (static_cast<std::size_t>(room - run) >= kSearchRun) {
        // The bytes past the end are set (see Fill); their bits are dropped.
        bits = Runs::Find(run, '\n', '\0', kEndOfFileMark);
        std::uint64_t inside = (std::uint64_t{1} << count) - 1;
        bits.first &= inside;
        bits.others &= inside;
    } else {
        bits = FindBytesPortable(run, count, '\n', '\0', kEndOfFileMark);
    }
    at.run = run;
    at.looked = run + count;
    at.feeds = bits.first;
    at.stops = bits.others;
}

template <typename Runs>
[[gnu::always_inline]] inline const char *LineScanner::NextMarkWith(Cursor &at) {
    while ((at.feeds | at.stops) == 0) {
        if (at.looked == at.end) return at.end;
        SearchWith<Runs>(at, at.end);
    }
    return at.run + std::countr_zero(at.feeds | at.stops);
}

template <typename Runs>
[[gnu::always_inline]] inline void LineScanner::PassOverUnheld(Cursor &at, LineHeads heads,
                                                               const char *room) {
    const char spaced = static_cast<char>(heads.plain | 0x20);
    while (true) {
        if (at.feeds != 0) {
            // The lines after the run's line feeds not taken that may start as
            // `heads` says; a line whose tested bytes go past the block's
            // bytes is kept, not judged on bytes that are not the text's.
            std::uint64_t held =
                Runs::StartBits(at.run, at.feeds, heads.first, spaced, heads.last, heads.lastAt);
            const std::size_t within = static_cast<std::size_t>(at.end - at.run);
            if (within < kSearchRun + 1 + heads.lastAt)
                held |= at.feeds & (~std::uint64_t{0}
                                    << (within > 1 + heads.lastAt ? within - 1 - heads.lastAt : 0));
            if (held != 0) {
                const int feed = std::countr_zero(held);
                at.pos = at.run + feed + 1;
                at.feeds &= ~((std::uint64_t{2} << feed) - 1);
                return;
            }
            at.pos = at.run + (kSearchRun - static_cast<std::size_t>(std::countl_zero(at.feeds)));
            at.feeds = 0;
        }
        if (at.looked == at.end) return;
        if (PassOverWholeRuns<Runs>(at, heads)) return;
        SearchWith<Runs>(at, room);
        if (at.stops != 0 || !RunFits(at, heads, room)) return;
    }
}

template <typename Runs>
[[gnu::always_inline]] inline bool LineScanner::PassOverWholeRuns(Cursor &at, LineHeads heads) {
    // Each run's test reads the byte after it, and `lastAt` more.
    const std::size_t tested = kSearchRun + 1 + heads.lastAt;
    if (static_cast<std::size_t>(at.end - at.looked) < tested) return false;
    const char *const last = at.end - tested; // the last run tested starts here
    const char spaced = static_cast<char>(heads.plain | 0x20);
    const char *run = at.looked;
    while (true) {
        // A run without a byte as low as a mark holds no line feed: no line
        // starts after it, and it ends no line.
        run = Runs::PassOverRunsAbove(run, last + kSearchRun, kEndOfFileMark + 1);
        if (run > last) break;
        if (Runs::MarksOrStarts(run, '\n', '\0', kEndOfFileMark, heads.first, spaced, heads.last,
                                heads.lastAt)) {
            const RunBits bits = Runs::Find(run, '\n', '\0', kEndOfFileMark);
            const std::uint64_t held =
                Runs::StartBits(run, bits.first, heads.first, spaced, heads.last, heads.lastAt);
            at.feeds = bits.first;
            at.stops = bits.others;
            if (bits.others != 0) {
                at.pos = LineAt<Runs>(at, run);
            } else {
                // The line after the first line feed that starts as `heads` says.
                const int feed = std::countr_zero(held);
                at.pos = run + feed + 1;
                at.feeds &= ~((std::uint64_t{2} << feed) - 1);
            }
            at.run = run;
            at.looked = run + kSearchRun;
            return true;
        }
        run += kSearchRun;
    }
    at.pos = LineAt<Runs>(at, run);
    at.looked = run;
    at.feeds = 0;
    at.stops = 0;
    return false;
}

template <typename Runs>
[[gnu::always_inline]] inline const char *LineScanner::LineAt(const Cursor &at, const char *run) {
    for (const char *before = run; before != at.looked;) {
        before -= kSearchRun;
        const std::uint64_t feeds = Runs::Find(before, '\n', '\0', kEndOfFileMark).first;
        if (feeds != 0)
            return before + (kSearchRun - static_cast<std::size_t>(std::countl_zero(feeds)));
    }
    return at.pos;
}

template <typename PassOver, typename Take>
bool LineScanner::ScanLines(LineHeads heads, PassOver passOver, Take take) {
#if defined(TESSAMERE_HAVE_AVX2)
    if (search_ == LineSearch::Wide) return ScanLinesAvx2(heads, passOver, take);
#endif
    if (search_ == LineSearch::Portable)
        return ScanLinesWith<PortableSearch>(heads, passOver, take);
    return ScanLinesVector(heads, passOver, take);
}

template <typename PassOver, typename Take>
TESSAMERE_SSE2 bool LineScanner::ScanLinesVector(LineHeads heads, PassOver &passOver, Take &take) {
    return ScanLinesWith<VectorSearch>(heads, passOver, take);
}

#if defined(TESSAMERE_HAVE_AVX2)
template <typename PassOver, typename Take>
TESSAMERE_AVX2 bool LineScanner::ScanLinesAvx2(LineHeads heads, PassOver &passOver, Take &take) {
    return ScanLinesWith<Avx2Search>(heads, passOver, take);
}
#endif

template <typename Runs, typename PassOver, typename Take>
[[gnu::always_inline]] inline bool LineScanner::ScanLinesWith(LineHeads heads, PassOver &passOver,
                                                              Take &take) {
    Cursor at = at_;
    const char *const room = block_ + blockSize_;
    while (true) {
        while ((at.feeds | at.stops) == 0 && at.looked != at.end)
            SearchWith<Runs>(at, room);
        // Inline for the common case: the next mark is the line's line feed,
        // with no NUL or end-of-file mark before it, and the line fits the
        // capacity.
        if (at.stops == 0 && at.feeds != 0) {
            if (!heads.Holds(at.pos, at.end) && RunFits(at, heads, room)) {
                PassOverUnheld<Runs>(at, heads, room);
                continue;
            }
            const char *feed = at.run + std::countr_zero(at.feeds);
            if (passOver(at.pos, feed)) {
                at.feeds &= at.feeds - 1;
                at.pos = feed + 1;
                continue;
            }
            std::size_t length = LengthBeforeLineEnd(at.pos, feed);
            if (length <= kMaxLineLength) {
                std::string_view line{at.pos, length};
                at.feeds &= at.feeds - 1;
                at.pos = feed + 1;
                if (take(line)) {
                    at_ = at;
                    return true;
                }
                continue;
            }
        }
        at_ = at;
        if (at.pos == at.end) {
            // The block is used up: the next one is searched in this loop.
            if (!Fill()) return false;
            at = at_;
            continue;
        }
        std::string_view line;
        if (!ReadAnyLine(line)) return false;
        if (take(line)) return true;
        at = at_;
    }
}

// Yields the next line text, without its line end, cut at its first NUL and
// at 1023 characters (the rest of an over-long line is skipped). Returns false
// when the file has no more characters. The view lives until the next call.
inline bool ReadIniLine(LineScanner &scanner, std::string_view &line) {
    return scanner.ScanLines(
        LineHeads{}, [](const char *, const char *) { return false; },
        [&line](std::string_view next) {
            line = next;
            return true;
        });
}

} // namespace tessamere
