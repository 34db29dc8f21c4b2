/*
 * Renders values, batch prefixes and the not-found notice as text for the caller's Echo, which
 * gathers, writes and flushes it.
 */
#include "echo.h"

#include "../format/format.h"

#include <cstring>

namespace tessamere {

void EchoValue(Echo &echo, IniValueType type, const void *value) {
    char digits[kDecimalCapacity];
    std::string_view text;
    switch (type) {
    case IniBool:
        text = EchoedBool(value);
        break;
    case IniInt: {
        std::int32_t number;
        // Copied bytewise, as the caller's storage need not be aligned for an int32_t.
        std::memcpy(&number, value, sizeof number);
        text = FormatDecimal(number, digits);
        break;
    }
    case IniString:
        text = static_cast<const char *>(value);
        break;
    default:
        return;
    }
    echo.WriteLine(text);
}

void EchoBatchPrefix(Echo &echo, std::int32_t index, const char *key) {
    char digits[kDecimalCapacity];
    // Echo copies the pieces before Write returns, so digits need not outlive the waiting prefix.
    echo.Write({FormatDecimal(index, digits), ": ", key, " = "}, false);
}

void EchoNotFound(Echo &echo) {
    echo.WriteLine("Can't find this keyline");
}

} // namespace tessamere
