// Finding a requested key among the lines of a settings file: the full rule
// (MatchIniKey on the split and trimmed key part) and the quick test, held to
// it, that passes most lines over before they are split.
#pragma once

#include "format.h"
#include "line_scanner.h"

#include <algorithm>
#include <string_view>

namespace tessamere {

// Whether a line may hold the requested key, judged from a few bytes: a key
// part starts at the line text's first byte other than a space and is followed
// by a space, "=" or the end of the line text, so its first and last bytes and
// the byte after it are known there.
class KeyScreen {
public:
    // `requested` is trimmed and outlives the screen.
    explicit KeyScreen(std::string_view requested)
        : requested_(requested), any_(requested.empty()),
          first_(any_ ? 0 : FoldAscii(requested.front())),
          last_(any_ ? 0 : FoldAscii(requested.back())) {}

    // False only for a line text (not empty) whose key part cannot match.
    bool MayHold(std::string_view line) const {
        if (any_) return true;
        std::size_t first = IsTrimmed(line.front()) ? line.find_first_not_of(kTrimmedBytes) : 0;
        return first != std::string_view::npos && FitsFrom(line, first);
    }

    // How the lines whose key part may match start: the trimmed byte before a
    // key part, or the key's first byte in either case with its last byte in
    // place, for a key that ends within a run of the scan.
    LineHeads Heads() const {
        static_assert(kTrimmedBytes.size() == 1, "one trimmed byte for the heads");
        if (any_) return {};
        std::size_t lastAt = requested_.size() - 1;
        bool near = lastAt < kSearchRun;
        return {false, static_cast<char>(first_ | 0x20), kTrimmedBytes.front(),
                static_cast<char>((near ? last_ : first_) | 0x20), near ? lastAt : 0};
    }

    // True only for a line whose key part cannot match, told from its bytes
    // from `start` to its line feed at `feed` (CR LF included; no NUL or
    // end-of-file mark among them), before they are cut to a line text. A line
    // that starts with a space is left to MayHold. Inline, as the scanner
    // asks it for most lines.
    bool PassesOver(const char *start, const char *feed) const {
        if (any_ || IsTrimmed(*start)) return false;
        if (FoldAscii(*start) != first_) return true;
        // The bytes after the capacity are cut off the line text: a key that
        // fills the text ends at the cut, whatever follows it.
        std::size_t length = std::min(LengthBeforeLineEnd(start, feed), kMaxLineLength);
        return !FitsFrom({start, length}, 0);
    }

private:
    // Whether the key can stand in `line` from `first` on.
    bool FitsFrom(std::string_view line, std::size_t first) const {
        if (line.size() - first < requested_.size()) return false;
        std::size_t after = first + requested_.size();
        return FoldAscii(line[first]) == first_ && FoldAscii(line[after - 1]) == last_ &&
               (after == line.size() || IsTrimmed(line[after]) || line[after] == kSplitByte);
    }

    std::string_view requested_;
    bool any_;            // the empty key, which MatchIniKey alone decides
    unsigned char first_; // the key's first and last bytes, folded
    unsigned char last_;
};

// Takes lines from `scanner` until one whose key part matches `requested`
// (trimmed) and gives its value part, valid until the scanner moves on.
// False at the end of the text.
bool FindIniKey(LineScanner &scanner, std::string_view requested, std::string_view &value);

} // namespace tessamere
