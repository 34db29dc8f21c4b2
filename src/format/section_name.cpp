/*
 * Gives the trimmed text between a leading `[` and the first `]`, or the rest when none closes it.
 */
#include "format.h"

namespace tessamere {

bool SectionName(std::string_view line, std::string_view &name) {
    std::string_view trimmed = TrimSpaces(line);
    if (!trimmed.starts_with('[')) return false;
    trimmed.remove_prefix(1);
    name = TrimSpaces(trimmed.substr(0, trimmed.find(']')));
    return true;
}

} // namespace tessamere
