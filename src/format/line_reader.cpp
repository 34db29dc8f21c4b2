#include "format.h"

#include <algorithm>
#include <cstring>

namespace tessamere {

namespace {

// The first NUL in [from, end), or end.
const char *FirstNul(const char *from, const char *end) {
    const void *nul = std::memchr(from, '\0', static_cast<std::size_t>(end - from));
    return nul ? static_cast<const char *>(nul) : end;
}

// A line's taken characters, cut at the first NUL among them.
std::string_view CutAtNul(const char *text, std::size_t length) {
    return {text, static_cast<std::size_t>(FirstNul(text, text + length) - text)};
}

} // namespace

LineScanner::LineScanner(ByteSource &source, char *block, std::size_t blockSize)
    : source_(source), block_(block), blockSize_(blockSize), pos_(block), end_(block),
      nextNul_(block) {}

void LineScanner::Rewind() {
    source_.Rewind();
    blockStart_ = 0;
    pos_ = end_ = nextNul_ = block_;
    atEnd_ = false;
}

// Reads the next block. The end-of-file mark ends the text: bytes from it on
// are dropped and nothing more is read.
bool LineScanner::Fill() {
    if (atEnd_) return false;
    std::size_t got = source_.Read(block_, blockSize_);
    if (got == 0) {
        atEnd_ = true;
        return false;
    }
    blockStart_ += static_cast<std::size_t>(end_ - block_);
    pos_ = block_;
    end_ = block_ + got;
    if (const void *mark = std::memchr(block_, kEndOfFileMark, got)) {
        end_ = static_cast<const char *>(mark);
        atEnd_ = true;
    }
    nextNul_ = FirstNul(pos_, end_);
    return pos_ != end_;
}

bool LineScanner::ReadAnyLine(std::string_view &line) {
    if (pos_ == end_ && !Fill()) return false;

    // The whole line, line feed included, lies in the block.
    const char *start = pos_;
    const char *feed = static_cast<const char *>(std::memchr(start, '\n', end_ - start));
    if (feed) {
        std::size_t length = std::min(LengthBeforeLineEnd(start, feed), kMaxLineLength);
        pos_ = feed + 1;
        if (nextNul_ >= start + length) {
            line = {start, length};
        } else {
            line = CutAtNul(start, length);
        }
        if (nextNul_ < pos_) nextNul_ = FirstNul(pos_, end_);
        return true;
    }

    // The line goes on past the block: gather its first bytes, skip the rest.
    // One byte beyond the capacity is kept, so that a CR right before the line
    // feed can be told from the 1024th character of an over-long line.
    std::size_t kept = 0;
    char last = 0;
    bool ended = false;
    do {
        const char *from = pos_;
        feed = static_cast<const char *>(std::memchr(from, '\n', end_ - from));
        const char *stop = feed ? feed : end_;
        std::size_t count = static_cast<std::size_t>(stop - from);
        std::size_t take = std::min(count, sizeof gathered_ - kept);
        std::memcpy(gathered_ + kept, from, take);
        kept += take;
        if (count > 0) last = stop[-1];
        pos_ = feed ? feed + 1 : end_;
        ended = feed != nullptr;
    } while (!ended && Fill());

    std::size_t length = kept;
    if (ended && last == '\r' && length > 0 && length <= kLineCapacity) --length;
    if (length > kMaxLineLength) length = kMaxLineLength;
    if (pos_ != end_) nextNul_ = FirstNul(pos_, end_);
    line = CutAtNul(gathered_, length);
    return true;
}

} // namespace tessamere
