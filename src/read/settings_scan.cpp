#include "settings_scan.h"

#include <algorithm>
#include <new>

namespace tessamere {

namespace {

constexpr std::size_t kLargestBlock = 64 * 1024;

// Whether a line, not empty, can hold the key part `requested` (trimmed, not
// empty): a key part starts at the line's first byte other than a space, so
// its first and last bytes are known there. Most lines fail at once.
bool MayHoldKey(std::string_view line, std::string_view requested) {
    std::size_t first = 0;
    while (first < line.size() && IsTrimmed(line[first]))
        ++first;
    if (line.size() - first < requested.size()) return false;
    return FoldAscii(line[first]) == FoldAscii(requested.front()) &&
           FoldAscii(line[first + requested.size() - 1]) == FoldAscii(requested.back());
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
    std::string_view line;
    while (ReadIniLine(*scanner_, line)) {
        if (line.empty()) continue;
        if (!requested.empty() && !MayHoldKey(line, requested)) continue;
        IniLineParts parts = SplitIniLine(line);
        if (MatchIniKey(parts.key, requested)) {
            value = parts.value;
            return true;
        }
    }
    return false;
}

} // namespace tessamere
