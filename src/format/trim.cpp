#include "format.h"

namespace tessamere {

// Plain loops over IsTrimmed: a find_first_not_of would search the set for
// every byte.
std::string_view TrimSpaces(std::string_view text) {
    std::size_t first = 0, end = text.size();
    while (first < end && IsTrimmed(text[first]))
        ++first;
    while (end > first && IsTrimmed(text[end - 1]))
        --end;
    return text.substr(first, end - first);
}

} // namespace tessamere
