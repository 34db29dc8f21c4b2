#include "key_match.h"

#include <algorithm>

namespace tessamere {

bool MatchIniKey(std::string_view keyPart, std::string_view requested) {
    if (keyPart.size() != requested.size()) return false;
    for (std::size_t i = 0; i < keyPart.size(); ++i) {
        if (FoldAscii(keyPart[i]) != FoldAscii(requested[i])) return false;
    }
    return true;
}

KeyScreen::KeyScreen(std::string_view requested)
    : requested_(requested), any_(requested.empty()),
      first_(any_ ? 0 : FoldAscii(requested.front())),
      last_(any_ ? 0 : FoldAscii(requested.back())) {}

bool KeyScreen::FitsFrom(std::string_view line, std::size_t first) const {
    if (line.size() - first < requested_.size()) return false;
    std::size_t after = first + requested_.size();
    return FoldAscii(line[first]) == first_ && FoldAscii(line[after - 1]) == last_ &&
           (after == line.size() || IsTrimmed(line[after]) || line[after] == kSplitByte);
}

bool KeyScreen::MayHold(std::string_view line) const {
    if (any_) return true;
    std::size_t first = IsTrimmed(line.front()) ? line.find_first_not_of(kTrimmedBytes) : 0;
    return first != std::string_view::npos && FitsFrom(line, first);
}

bool KeyScreen::PassesOver(const char *start, const char *feed) const {
    if (any_ || IsTrimmed(*start)) return false;
    if (FoldAscii(*start) != first_) return true;
    // The bytes after the capacity are cut off the line text: a key that
    // fills the text ends at the cut, whatever follows it.
    std::size_t length = std::min(LengthBeforeLineEnd(start, feed), kMaxLineLength);
    return !FitsFrom({start, length}, 0);
}

bool FindIniKey(LineScanner &scanner, std::string_view requested, std::string_view &value) {
    const KeyScreen screen(requested);
    return scanner.ScanLines(
        [&screen](const char *start, const char *feed) { return screen.PassesOver(start, feed); },
        [&](std::string_view line) {
            if (line.empty() || !screen.MayHold(line)) return false;
            IniLineParts parts = SplitIniLine(line);
            if (!MatchIniKey(parts.key, requested)) return false;
            value = parts.value;
            return true;
        });
}

} // namespace tessamere
