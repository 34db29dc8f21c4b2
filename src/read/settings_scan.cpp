#include "settings_scan.h"

#include <algorithm>
#include <new>

namespace tessamere {

namespace {

constexpr std::size_t kLargestBlock = 64 * 1024;

// The first byte other than a space of a line, not empty, folded; a line of
// spaces gives the space. A key part starts there, so a line whose byte there
// differs from the requested key's first byte cannot match it.
unsigned char FirstKeyByte(std::string_view line) {
    if (line.front() != ' ') return FoldAscii(line.front());
    std::size_t first = line.find_first_not_of(' ');
    return first == std::string_view::npos ? ' ' : FoldAscii(line[first]);
}

} // namespace

bool SettingsScan::Open(const char *path) {
    if (!file_.Open(path)) return false;
    // A small file fits one block with a byte to spare, so one read finds its end.
    std::size_t size =
        static_cast<std::size_t>(std::min<std::uint64_t>(file_.SizeHint() + 1, kLargestBlock));
    size = std::max<std::size_t>(size, kLineCapacity);
    block_.reset(new (std::nothrow) char[size]);
    if (!block_) return false;
    scanner_.emplace(file_, block_.get(), size);
    return true;
}

bool SettingsScan::Find(std::string_view requested, std::string_view &value) {
    // An empty requested key matches the lines of spaces and those whose key
    // part is empty; every other key is first held against one byte.
    const bool any = requested.empty();
    const unsigned char first = any ? 0 : FoldAscii(requested.front());
    // A line whose first byte is neither a space nor the key's first byte
    // cannot match (an empty line is passed over anyway).
    auto passOver = [&](unsigned char byte) { return !any && byte != ' ' && FoldAscii(byte) != first; };
    return scanner_->ScanLines(passOver, [&](std::string_view line) {
        if (line.empty()) return false;
        if (!any && FirstKeyByte(line) != first) return false;
        IniLineParts parts = SplitIniLine(line);
        if (!MatchIniKey(parts.key, requested)) return false;
        value = parts.value;
        return true;
    });
}

} // namespace tessamere
