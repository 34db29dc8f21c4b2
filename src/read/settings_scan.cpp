#include "settings_scan.h"

#include <algorithm>
#include <new>

namespace tessamere {

namespace {

constexpr std::size_t kLargestBlock = 256 * 1024;

// Whether a line, not empty, can hold the key part `requested` (trimmed, not
// empty): a key part starts at the line's first byte other than a space and is
// followed by a space, "=" or the line's end, so its first and last bytes and
// the byte after it are known there.
bool MayHoldKey(std::string_view line, std::string_view requested) {
    std::size_t first = IsTrimmed(line.front()) ? line.find_first_not_of(kTrimmedBytes) : 0;
    if (first == std::string_view::npos || line.size() - first < requested.size()) return false;
    std::size_t after = first + requested.size();
    return FoldAscii(line[first]) == FoldAscii(requested.front()) &&
           FoldAscii(line[after - 1]) == FoldAscii(requested.back()) &&
           (after == line.size() || IsTrimmed(line[after]) || line[after] == kSplitByte);
}

} // namespace

bool SettingsScan::Open(const char *path) {
    if (!file_.Open(path)) return false;
    // A small file fits one block with a byte to spare, so one read finds its end.
    std::size_t size =
        static_cast<std::size_t>(std::min<std::uint64_t>(file_.SizeHint() + 1, kLargestBlock));
    size = std::max<std::size_t>(size, kLineCapacity);
    if (size <= kSmallBlock) {
        scanner_.emplace(file_, smallBlock_, kSmallBlock);
        return true;
    }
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
    const unsigned char last = any ? 0 : FoldAscii(requested.back());
    // A line that starts with a byte other than a space is passed over on that
    // byte when it differs from the key's first; otherwise the key's last byte
    // and the byte after it must be in place (an empty line is passed over
    // anyway, and a line that starts with spaces is left to MayHoldKey).
    auto passOver = [&](const char *start, const char *feed) {
        if (any || IsTrimmed(*start)) return false;
        if (FoldAscii(*start) != first) return true;
        if (static_cast<std::size_t>(feed - start) < requested.size()) return true;
        char after = start[requested.size()];
        return FoldAscii(start[requested.size() - 1]) != last ||
               !(IsTrimmed(after) || after == kSplitByte || after == '\r' || after == '\n');
    };
    return scanner_->ScanLines(passOver, [&](std::string_view line) {
        if (line.empty()) return false;
        if (!any && !MayHoldKey(line, requested)) return false;
        IniLineParts parts = SplitIniLine(line);
        if (!MatchIniKey(parts.key, requested)) return false;
        value = parts.value;
        return true;
    });
}

} // namespace tessamere
