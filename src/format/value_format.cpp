/*
 * Turns a typed value into its text. FormatIniValue chooses by type: a boolean gives a literal, an
 * integer goes through FormatDecimal into `scratch`, and a string is viewed in place, so the text
 * lives only as long as the storage behind it.
 */
#include "format.h"

#include <cstring>

namespace tessamere {

namespace {

// "00" to "99", so that a number is written two digits a step.
struct DigitPairs {
    char text[200] = {};
    constexpr DigitPairs() {
        for (int i = 0; i < 100; ++i) {
            text[2 * i] = static_cast<char>('0' + i / 10);
            text[2 * i + 1] = static_cast<char>('0' + i % 10);
        }
    }
};
constexpr DigitPairs kDigitPairs;

} // namespace

std::string_view FormatDecimal(std::int32_t number, char *out) {
    // The magnitude as unsigned, so the least int32_t needs no special case.
    std::uint32_t magnitude =
        number < 0 ? 0u - static_cast<std::uint32_t>(number) : static_cast<std::uint32_t>(number);
    std::size_t length = 0;
    if (number < 0) out[length++] = '-';
    // Ten digits at most: the bound stops at 10^9.
    std::size_t digits = 1;
    // Counted up front, because the digits are then written from the last to the first.
    for (std::uint32_t bound = 10; digits < 10 && magnitude >= bound; bound *= 10)
        ++digits;
    length += digits;
    char *at = out + length;
    // For -12345 the length is 6: the loop writes `45`, then `23`, and leaves 1 for the
    // single-digit step below.
    for (; magnitude >= 100; magnitude /= 100) {
        at -= 2;
        std::memcpy(at, kDigitPairs.text + 2 * (magnitude % 100), 2);
    }
    if (magnitude >= 10)
        std::memcpy(at - 2, kDigitPairs.text + 2 * magnitude, 2);
    else
        at[-1] = static_cast<char>('0' + magnitude);
    // No terminating zero is written; the longest text, -2147483648, takes 11 bytes of `out`.
    return {out, length};
}

bool FormatIniValue(IniValueType type, const void *value, char *scratch, std::string_view &text) {
    switch (type) {
    case IniBool: {
        unsigned char byte;
        std::memcpy(&byte, value, 1);
        // Exactly 1 counts as true: a byte of 2 gives "False".
        text = byte == 1 ? "True" : "False";
        return true;
    }
    case IniInt: {
        std::int32_t number;
        // Copied bytewise, so `value` need not be aligned for an int32_t.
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
