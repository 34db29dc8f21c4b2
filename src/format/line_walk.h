// The lines of a settings file's bytes as the readers take them, each with
// where it lies in the bytes: a positional byte interface and a walk over its
// lines, shared by the single-item write's placement and its read-back check.
#pragma once

#include "line_scanner.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tessamere {

// The bytes of a settings file, read at any offset: in memory, or those of
// the locked file itself.
class SettingsBytes {
public:
    // Reads up to `size` bytes from `offset` into `out`; 0 at the end, and
    // 0 on a failure too, which Failed() then tells.
    virtual std::size_t ReadAt(std::uint64_t offset, char *out, std::size_t size) = 0;
    virtual bool Failed() const { return false; }

protected:
    ~SettingsBytes() = default;
};

class MemoryBytes final : public SettingsBytes {
public:
    explicit MemoryBytes(std::string_view bytes) : bytes_(bytes) {}
    std::size_t ReadAt(std::uint64_t offset, char *out, std::size_t size) override;

private:
    std::string_view bytes_;
};

// One line as the readers take it, with the bytes it spans, line end included.
struct SpannedLine {
    std::string_view text;
    std::uint64_t start = 0;
    std::uint64_t next = 0;
};

class LineWalk {
public:
    // The lines of `bytes` from `start` on.
    explicit LineWalk(SettingsBytes &bytes, std::uint64_t start = 0);
    LineWalk(const LineWalk &) = delete;
    LineWalk &operator=(const LineWalk &) = delete;

    // The next line; false at the end of the bytes or at an end-of-file mark.
    // The line's text lives until the next call.
    bool Next(SpannedLine &line) {
        line.start = Offset();
        if (!ReadIniLine(scanner_, line.text)) return false;
        line.next = Offset();
        return true;
    }

    // Where reading stopped: the end of the bytes or an end-of-file mark.
    std::uint64_t Offset() const { return source_.start + scanner_.Offset(); }

    // The line end that closes `line`: CR LF, LF, or none for a last line.
    std::string_view LineEndOf(const SpannedLine &line);

    // Gives in `out` the `size` bytes at `from` (fewer at the end); most
    // often among those read last, so without reading them again.
    std::size_t BytesAt(std::uint64_t from, char *out, std::size_t size);

private:
    // The bytes from `start` on, in order, as the line scanner takes them.
    struct Source final : ByteSource {
        Source(SettingsBytes &bytes, std::uint64_t start) : bytes(bytes), start(start) {}
        std::size_t Read(char *out, std::size_t size) override;
        void Rewind() override { at = 0; }
        SettingsBytes &bytes;
        std::uint64_t start;
        std::uint64_t at = 0;
        // The last bytes read, where they lie in `bytes`.
        const char *last = nullptr;
        std::uint64_t lastAt = 0;
        std::size_t lastSize = 0;
    };

    // On the stack, so that the walk allocates nothing: large enough that a
    // file is read in few calls, small enough for the stack of any thread.
    static constexpr std::size_t kBlock = 1 << 14;

    Source source_;
    char block_[kBlock];
    LineScanner scanner_;
};

} // namespace tessamere
