// An open settings file and the line scanner over it, shared by both readers.
#pragma once

#include "../format/byte_source.h"
#include "../format/format.h"
#include "../format/line_scanner.h"
#include "../platform/file_source.h"

#include <memory>
#include <optional>
#include <string_view>

namespace tessamere {

// The open file as the line scanner's source of bytes.
class ScannedFile final : public FileSource, public ByteSource {
public:
    std::size_t Read(char *out, std::size_t size) override { return FileSource::Read(out, size); }
    void Rewind() override { FileSource::Rewind(); }
};

class SettingsScan {
public:
    // Opens the file for reading; false when it cannot be opened or no block
    // buffer can be had.
    bool Open(const char *path);

    // Reads lines forward from the current position until one whose key part
    // matches `requested` (already trimmed) and gives that line's value part,
    // valid until the next call. False at the end of the file.
    bool Find(std::string_view requested, std::string_view &value);

    void Rewind() { scanner_->Rewind(); }

private:
    // The block of a file this small lives in the object: no allocation.
    static constexpr std::size_t kSmallBlock = 4096;

    ScannedFile file_;
    std::unique_ptr<char[]> block_;
    std::optional<LineScanner> scanner_;
    char smallBlock_[kSmallBlock];
};

} // namespace tessamere
