#include "line_scanner.h"

#include <algorithm>
#include <cstring>

namespace tessamere {

namespace {

// A line's taken characters, cut at the first NUL among them.
std::string_view CutAtNul(const char *text, std::size_t length) {
    const void *nul = std::memchr(text, '\0', length);
    return {text, nul ? static_cast<std::size_t>(static_cast<const char *>(nul) - text) : length};
}

} // namespace

LineSearch BestLineSearch() {
#if defined(TESSAMERE_HAVE_AVX2)
    if (CpuHasAvx2()) return LineSearch::Wide;
#endif
#if defined(TESSAMERE_HAVE_SSE2)
    if (!CpuHasSse2()) return LineSearch::Portable;
#endif
    return LineSearch::Vector;
}

#if defined(TESSAMERE_HAVE_AVX2)
const char *LineScanner::NextMarkAvx2(Cursor &at) {
    return NextMarkWith<Avx2Search>(at);
}
#endif

const char *LineScanner::NextMark(Cursor &at, LineSearch search) {
#if defined(TESSAMERE_HAVE_AVX2)
    if (search == LineSearch::Wide) return NextMarkAvx2(at);
#endif
    if (search == LineSearch::Portable) return NextMarkWith<PortableSearch>(at);
    return NextMarkVector(at);
}

const char *LineScanner::NextMarkVector(Cursor &at) {
    return NextMarkWith<VectorSearch>(at);
}

LineScanner::LineScanner(ByteSource &source, char *block, std::size_t blockSize, LineSearch search)
    : source_(source), block_(block), blockSize_(blockSize), at_{block, block, block, block, 0, 0},
      search_(search == LineSearch::Portable || BestLineSearch() == LineSearch::Portable
                  ? LineSearch::Portable
              : search == LineSearch::Wide ? BestLineSearch()
                                           : search) {}

void LineScanner::Rewind() {
    at_.pos = at_.looked = block_;
    at_.feeds = at_.stops = 0;
    // The end met in the first block: that block is the whole text.
    if (atEnd_ && blockStart_ == 0) return;
    source_.Rewind();
    blockStart_ = 0;
    at_.end = block_;
    atEnd_ = false;
}

// Reads the next block; false when nothing more can be had.
bool LineScanner::Fill() {
    if (atEnd_) return false;
    return TakeBlock(source_.Read(block_, blockSize_));
}

bool LineScanner::TakeBlock(std::size_t got) {
    if (got == 0) {
        atEnd_ = true;
        return false;
    }
    blockStart_ += static_cast<std::size_t>(at_.end - block_);
    at_ = {block_, block_ + got, block_, block_, 0, 0};
    // The search of the text's last run may look at up to a run of bytes
    // past it: they are set, not left as the memory was.
    if (got < blockSize_) std::memset(block_ + got, 0, std::min(kSearchRun, blockSize_ - got));
    return true;
}

const char *LineScanner::NextLineEnd(const char *&firstNul) {
    firstNul = nullptr;
    while (true) {
        const char *mark = NextMark(at_, search_);
        if (mark == at_.end || *mark == '\n') return mark;
        if (*mark == kEndOfFileMark) {
            // The mark ends the text: bytes from it on are dropped and nothing
            // more is read.
            at_.end = at_.looked = mark;
            at_.feeds = at_.stops = 0;
            atEnd_ = true;
            return mark;
        }
        if (!firstNul) firstNul = mark;
        TakeMark(at_);
    }
}

bool LineScanner::ReadAnyLine(std::string_view &line) {
    if (at_.pos == at_.end && !Fill()) return false;

    // The whole line, line feed included, lies in the block.
    const char *start = at_.pos;
    const char *nul;
    const char *feed = NextLineEnd(nul);
    if (feed != at_.end) {
        std::size_t length = std::min(LengthBeforeLineEnd(start, feed), kMaxLineLength);
        if (nul && nul < start + length) length = static_cast<std::size_t>(nul - start);
        TakeMark(at_);
        at_.pos = feed + 1;
        line = {start, length};
        return true;
    }
    // An end-of-file mark where the line would start.
    if (start == at_.end) return false;

    // The line goes on past the block: gather its first bytes, skip the rest.
    // One byte beyond the capacity is kept, so that a CR right before the line
    // feed can be told from the 1024th character of an over-long line.
    std::size_t kept = 0;
    char last = 0;
    bool ended = false;
    while (true) {
        std::size_t count = static_cast<std::size_t>(feed - at_.pos);
        std::size_t take = std::min(count, sizeof gathered_ - kept);
        std::memcpy(gathered_ + kept, at_.pos, take);
        kept += take;
        if (count > 0) last = feed[-1];
        if (feed != at_.end) {
            TakeMark(at_);
            at_.pos = feed + 1;
            ended = true;
            break;
        }
        at_.pos = at_.end;
        if (!Fill()) break;
        feed = NextLineEnd(nul);
    }

    std::size_t length = kept;
    if (ended && last == '\r' && length > 0 && length <= kLineCapacity) --length;
    if (length > kMaxLineLength) length = kMaxLineLength;
    line = CutAtNul(gathered_, length);
    return true;
}

} // namespace tessamere
