#include "format.h"

namespace tessamere {

std::string_view TrimSpaces(std::string_view text) {
    std::size_t first = text.find_first_not_of(kTrimmedBytes);
    if (first == std::string_view::npos) return text.substr(text.size());
    return text.substr(first, text.find_last_not_of(kTrimmedBytes) - first + 1);
}

} // namespace tessamere
