#include "format.h"

#include <cstring>

namespace tessamere {

std::string_view FormatDecimal(std::int32_t number, char *out) {
    // The magnitude as unsigned, so the least int32_t needs no special case.
    std::uint32_t magnitude =
        number < 0 ? 0u - static_cast<std::uint32_t>(number) : static_cast<std::uint32_t>(number);
    char digits[kDecimalCapacity];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10u);
        magnitude /= 10u;
    } while (magnitude != 0);
    std::size_t length = 0;
    if (number < 0) out[length++] = '-';
    while (count > 0)
        out[length++] = digits[--count];
    return {out, length};
}

bool FormatIniValue(IniValueType type, const void *value, char *scratch, std::string_view &text) {
    switch (type) {
    case IniBool: {
        unsigned char byte;
        std::memcpy(&byte, value, 1);
        text = byte == 1 ? "True" : "False";
        return true;
    }
    case IniInt: {
        std::int32_t number;
        std::memcpy(&number, value, sizeof number);
        text = FormatDecimal(number, scratch);
        return true;
    }
    case IniString:
        text = static_cast<const char *>(value);
        return true;
    default:
        return false;
    }
}

} // namespace tessamere
