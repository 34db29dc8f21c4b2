/*
 * Builds a line in two steps: CutText makes the part up to the cut from a key, and CutLine adds
 * one of the byte sequences after it and a following line.
 */
#include "cut_lines.h"

#include "tessamere.h"

namespace tessamere::test {

const std::vector<std::string> &BytesAfterCut() {
    using namespace std::string_literals;
    // The s suffix keeps NUL as a one-byte string; a plain literal would give an empty one.
    static const std::vector<std::string> bytes = {" ",  "=",   "x",    "\r", "\r\n",
                                                   "\n", "\0"s, "\x1A", ""};
    return bytes;
}

std::string SwappedCase(std::string_view key) {
    std::string swapped(key);
    for (char &c : swapped)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 0x20);
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 0x20);
    return swapped;
}

std::string CutText(std::string_view lead, std::string_view key, char fill) {
    constexpr std::size_t kCut = IniLineCapacity - 1;
    std::string text = std::string(lead).append(key);
    // A short text is padded to 1023 characters; a longer one is cut by the resize, through the
    // key if need be.
    if (text.size() < kCut) text.append(kCut - text.size(), fill);
    text.resize(kCut);
    return text;
}

std::string CutLine(std::string_view cutText, std::string_view after) {
    std::string line = std::string(cutText).append(after);
    if (!after.empty()) line += "ZZ = 9\r\n";
    return line;
}

} // namespace tessamere::test
