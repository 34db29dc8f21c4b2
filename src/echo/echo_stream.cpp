#include "echo.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace tessamere {

std::atomic<bool> gEchoFailed{false};

namespace {

bool EchoFailed() {
    return gEchoFailed.load(std::memory_order_relaxed);
}

// Flushes the echo stream when the library is unloaded, so that text still
// buffered (an open batch prefix) reaches the console.
struct FlushAtUnload {
    FlushAtUnload() = default;
    FlushAtUnload(const FlushAtUnload &) = delete;
    FlushAtUnload &operator=(const FlushAtUnload &) = delete;
    ~FlushAtUnload() {
        if (EchoFailed()) return;
        Echo echo;
        echo.Write({}, true);
    }
} gFlushAtUnload;

} // namespace

Echo::~Echo() {
    Hand(false);
}

void Echo::Write(std::initializer_list<std::string_view> pieces, bool flush) {
    if (EchoFailed()) return;
    for (std::string_view piece : pieces)
        Gather(piece);
    if (flush) Hand(true);
}

void Echo::WriteEndedLines(const EchoLines &lines) {
    std::size_t line = 0;
    std::size_t offset = lines.count > 0 ? lines.GapBefore(0) : 0;
    while (line < lines.count && !EchoFailed()) {
        const std::string_view text(lines.text + offset, lines.sizes[line]);
        if (gathered_ != 0) {
            GatherLine(text.substr(0, text.size() - 1));
        } else {
            const EchoWriter::Direct direct = writer_.WriteLines(lines, line, offset);
            if (direct == EchoWriter::Direct::Written) return;
            Handed(direct, {lines.text + offset, lines.sizes[line]});
        }
        lines.Pass(line, offset);
    }
}

void Echo::GatherLine(std::string_view text) {
    Gather(text);
    Gather("\n");
    Hand(true);
}

// One write per echo line, whatever its number of pieces; a piece too long to
// gather goes to the stream by itself.
void Echo::Gather(std::string_view piece) {
    if (piece.size() > sizeof text_ - gathered_) {
        Hand(false);
        if (piece.size() > sizeof text_) return Put(piece);
    }
    std::memcpy(text_ + gathered_, piece.data(), piece.size());
    gathered_ += piece.size();
}

void Echo::Hand(bool flush) {
    const std::string_view text(text_, gathered_);
    gathered_ = 0;
    if (EchoFailed()) return;
    // A whole line that the stream need not carry goes out by itself; with
    // no line, the stream may have nothing left to flush.
    if (flush) return Handed(writer_.WriteLine(text), text);
    Put(text);
}

void Echo::Handed(EchoWriter::Direct direct, std::string_view line) {
    switch (direct) {
    case EchoWriter::Direct::Written:
        return;
    case EchoWriter::Direct::Failed:
        gEchoFailed.store(true, std::memory_order_relaxed);
        return;
    case EchoWriter::Direct::NotTaken:
        break;
    }
    Put(line);
    if (EchoFailed()) return;
    writer_.Hold();
    if (std::fflush(stdout) != 0) Fail();
}

void Echo::Fail() {
    writer_.NoteFailure();
    gEchoFailed.store(true, std::memory_order_relaxed);
}

void Echo::Put(std::string_view text) {
    if (text.empty() || EchoFailed()) return;
    writer_.Hold();
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) Fail();
}

} // namespace tessamere
