#include "settings_scan.h"

#include <algorithm>
#include <new>

namespace tessamere {

namespace {

constexpr std::size_t kLargestBlock = 64 * 1024;

} // namespace

bool SettingsScan::Open(const char *path) {
    if (!file_.Open(path)) return false;
    // A small file fits one block with a byte to spare, so one read finds its end.
    std::size_t size =
        static_cast<std::size_t>(std::min<std::uint64_t>(file_.SizeHint() + 1, kLargestBlock));
    size = std::max<std::size_t>(size, kLineCapacity);
    block_.reset(new (std::nothrow) char[size]);
    if (!block_) return false;
    scanner_.reset(new (std::nothrow) LineScanner(file_, block_.get(), size));
    return scanner_ != nullptr;
}

bool SettingsScan::Find(std::string_view requested, std::string_view &value) {
    std::string_view line;
    while (ReadIniLine(*scanner_, line)) {
        if (line.empty()) continue;
        // Most lines differ from the key in their first character: a key part
        // that is not empty starts with the line's first byte other than a space.
        if (!requested.empty()) {
            std::size_t first = line.find_first_not_of(' ');
            if (first == std::string_view::npos ||
                FoldAscii(line[first]) != FoldAscii(requested.front()))
                continue;
        }
        IniLineParts parts = SplitIniLine(line);
        if (MatchIniKey(parts.key, requested)) {
            value = parts.value;
            return true;
        }
    }
    return false;
}

} // namespace tessamere
