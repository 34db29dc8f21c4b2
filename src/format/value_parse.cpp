#include "format.h"

#include <cstring>

namespace tessamere {

namespace {

// The integer rule: white space, one optional sign, then decimal digits up to
// the first other byte, wrapping modulo 2^32. No digits give 0.
std::int32_t ParseInteger(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r')))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    std::uint32_t total = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        total = total * 10u + static_cast<std::uint32_t>(text[at] - '0');
    if (negative) total = 0u - total;
    // Two's complement reading of the 32 bits, without an out-of-range conversion.
    return total <= 0x7FFFFFFFu ? static_cast<std::int32_t>(total)
                                : -static_cast<std::int32_t>(~total) - 1;
}

} // namespace

bool ParseIniValue(std::string_view text, IniValueType type, void *value) {
    switch (type) {
    case IniBool: {
        unsigned char truth = MatchIniKey(text, "true") ? 1 : 0;
        std::memcpy(value, &truth, 1);
        return true;
    }
    case IniInt: {
        std::int32_t number = ParseInteger(text);
        std::memcpy(value, &number, sizeof number);
        return true;
    }
    case IniString: {
        char *out = static_cast<char *>(value);
        std::memcpy(out, text.data(), text.size());
        out[text.size()] = '\0';
        return true;
    }
    default:
        return false;
    }
}

} // namespace tessamere
