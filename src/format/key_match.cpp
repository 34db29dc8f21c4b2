/*
 * Compares keys and scans for one, letting cheap byte tests discard lines before the split and
 * full comparison decide.
 */
#include "key_match.h"

namespace tessamere {

bool MatchIniKey(std::string_view keyPart, std::string_view requested) {
    // Equal sizes also keep requested[i] in range below.
    if (keyPart.size() != requested.size()) return false;
    for (std::size_t i = 0; i < keyPart.size(); ++i) {
        if (FoldAscii(keyPart[i]) != FoldAscii(requested[i])) return false;
    }
    return true;
}

bool FindIniKey(LineScanner &scanner, std::string_view requested, std::string_view &value) {
    const KeyScreen screen(requested);
    return scanner.ScanLines(
        screen.Heads(),
        [&screen](const char *start, const char *feed) { return screen.PassesOver(start, feed); },
        [&](std::string_view line) {
            // MayHold reads line.front(), so empty lines go first; an empty requested key thus
            // skips "" but matches "=x".
            if (line.empty() || !screen.MayHold(line)) return false;
            IniLineParts parts = SplitIniLine(line);
            if (!MatchIniKey(parts.key, requested)) return false;
            value = parts.value;
            return true;
        });
}

} // namespace tessamere
