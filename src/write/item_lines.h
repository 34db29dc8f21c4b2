// The lines of a settings file's bytes as the readers take them, each with
// where it lies in the bytes, and how the single-item write tells a section
// header among them.
#pragma once

#include "../format/format.h"
#include "../format/memory_source.h"

#include <cstddef>
#include <string_view>

namespace tessamere {

// One line as the readers take it, with the bytes it spans, line end included.
struct SpannedLine {
    std::string_view text;
    std::size_t start = 0;
    std::size_t next = 0;
};

class LineWalk {
public:
    explicit LineWalk(std::string_view bytes)
        : bytes_(bytes), source_(bytes), scanner_(source_, block_, sizeof block_) {}
    LineWalk(const LineWalk &) = delete;
    LineWalk &operator=(const LineWalk &) = delete;

    // The next line; false at the end of the bytes or at an end-of-file mark.
    // The line's text lives until the next call.
    bool Next(SpannedLine &line) {
        line.start = scanner_.Offset();
        if (!ReadIniLine(scanner_, line.text)) return false;
        line.next = scanner_.Offset();
        return true;
    }

    // Where reading stopped: the end of the bytes or an end-of-file mark.
    std::size_t Offset() const { return scanner_.Offset(); }

    // The line end that closes `line`: CR LF, LF, or none for a last line.
    std::string_view LineEndOf(const SpannedLine &line) const {
        std::string_view span = bytes_.substr(line.start, line.next - line.start);
        if (span.ends_with(kLineEnd)) return kLineEnd;
        if (span.ends_with('\n')) return "\n";
        return {};
    }

private:
    std::string_view bytes_;
    MemorySource source_;
    char block_[4096];
    LineScanner scanner_;
};

// A line whose trimmed text starts with "[" is a section header; its name is
// the text up to the first "]", trimmed.
bool SectionName(std::string_view line, std::string_view &name);

} // namespace tessamere
