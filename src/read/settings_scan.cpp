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
    char *block = smallBlock_;
    if (size <= kSmallBlock) {
        size = kSmallBlock;
    } else {
        block_.reset(new (std::nothrow) char[size]);
        if (!block_) return false;
        block = block_.get();
    }
    scanner_.emplace(file_, block, size);
    // The first block is read here, through the file itself rather than the
    // scanner's source: after a system call each level of return above it is
    // a mispredicted branch, and this read returns straight into the reader.
    scanner_->TakeBlock(file_.Read(block, size));
    return true;
}

bool SettingsScan::Find(std::string_view requested, std::string_view &value) {
    return FindIniKey(*scanner_, requested, value);
}

} // namespace tessamere
