/*
 * Cuts a line at its first `=`, so `a = b=c` gives `a` and `b=c`.
 */
#include "format.h"

namespace tessamere {

IniLineParts SplitIniLine(std::string_view line) {
    std::size_t equals = line.find(kSplitByte);
    // Without one, both parts are the whole trimmed line.
    if (equals == std::string_view::npos) {
        std::string_view whole = TrimSpaces(line);
        return {whole, whole};
    }
    return {TrimSpaces(line.substr(0, equals)), TrimSpaces(line.substr(equals + 1))};
}

} // namespace tessamere
