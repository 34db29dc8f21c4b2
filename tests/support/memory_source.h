// Bytes already in memory, handed to a line scanner as a settings file (for
// the tests that run the scanner without a file).
#pragma once

#include "format/byte_source.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace tessamere {

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}

    std::size_t Read(char *out, std::size_t size) override {
        std::size_t count = std::min(size, bytes_.size() - at_);
        if (count > 0) std::memcpy(out, bytes_.data() + at_, count);
        at_ += count;
        return count;
    }
    void Rewind() override { at_ = 0; }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

} // namespace tessamere
