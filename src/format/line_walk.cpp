/*
 * Feeds the line scanner from positional reads and records where the last block lies, so that
 * bytes near a line can be copied again without another read. Source::Read keeps that record,
 * BytesAt answers from it or falls back to ReadAt, and LineEndOf asks BytesAt for a line's last
 * bytes.
 */
#include "line_walk.h"

#include <algorithm>
#include <cstring>

namespace tessamere {

namespace {

// The line end that `tail`, the last bytes of a line, ends with.
std::string_view LineEnd(std::string_view tail) {
    if (tail.ends_with(kLineEnd)) return kLineEnd;
    if (tail.ends_with('\n')) return "\n";
    return {};
}

} // namespace

std::size_t MemoryBytes::ReadAt(std::uint64_t offset, char *out, std::size_t size) {
    // Tested first, so that the subtraction below cannot wrap.
    if (offset >= bytes_.size()) return 0;
    const std::size_t count =
        std::min<std::size_t>(size, bytes_.size() - static_cast<std::size_t>(offset));
    std::memcpy(out, bytes_.data() + offset, count);
    return count;
}

LineWalk::LineWalk(SettingsBytes &bytes, std::uint64_t start)
    : source_(bytes, start), scanner_(source_, block_, kBlock) {}

std::size_t LineWalk::Source::Read(char *out, std::size_t size) {
    const std::size_t got = bytes.ReadAt(start + at, out, size);
    // A read of nothing leaves the record of the previous block standing.
    if (got > 0) {
        last = out;
        lastAt = start + at;
        lastSize = got;
    }
    at += got;
    return got;
}

std::size_t LineWalk::BytesAt(std::uint64_t from, char *out, std::size_t size) {
    if (from >= source_.lastAt && from + size <= source_.lastAt + source_.lastSize) {
        std::memcpy(out, source_.last + (from - source_.lastAt), size);
        return size;
    }
    std::size_t got = 0;
    // One read may give fewer bytes than asked, so this repeats until `size` is reached or a read
    // gives 0.
    for (std::size_t more = 1; got < size && more > 0; got += more)
        more = source_.bytes.ReadAt(from + got, out + got, size - got);
    return got;
}

std::string_view LineWalk::LineEndOf(const SpannedLine &line) {
    char end[2];
    // A line of just `\n` has a span of 1, so no byte of the line before is looked at.
    const std::size_t span =
        static_cast<std::size_t>(std::min<std::uint64_t>(line.next - line.start, 2));
    return LineEnd({end, BytesAt(line.next - span, end, span)});
}

} // namespace tessamere
