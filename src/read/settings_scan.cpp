#include "settings_scan.h"

#include "../format/key_match.h"

#include <algorithm>
#include <new>

namespace tessamere {

namespace {

constexpr std::size_t kLargestBlock = 256 * 1024;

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
    return FindIniKey(*scanner_, requested, value);
}

} // namespace tessamere
