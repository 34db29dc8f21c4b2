// Where a line scanner takes the bytes of a settings file from.
#pragma once

#include <cstddef>

namespace tessamere {

class ByteSource {
public:
    // Reads up to `size` bytes into `out`; 0 at the end or on a failure.
    virtual std::size_t Read(char *out, std::size_t size) = 0;
    // Goes back to the first byte; a failure is ignored.
    virtual void Rewind() = 0;

protected:
    ~ByteSource() = default;
};

} // namespace tessamere
