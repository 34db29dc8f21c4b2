#include "format.h"

namespace tessamere {

bool MatchIniKey(std::string_view keyPart, std::string_view requested) {
    if (keyPart.size() != requested.size()) return false;
    for (std::size_t i = 0; i < keyPart.size(); ++i) {
        if (FoldAscii(keyPart[i]) != FoldAscii(requested[i])) return false;
    }
    return true;
}

} // namespace tessamere
