#include "platform.h"

#include <atomic>
#include <cstdio>

namespace tessamere {

namespace {

std::atomic<bool> gEchoFailed{false};

// Flushes the echo stream when the library is unloaded, so that text still
// buffered (an open batch prefix) reaches the console.
struct FlushAtUnload {
    FlushAtUnload() = default;
    FlushAtUnload(const FlushAtUnload &) = delete;
    FlushAtUnload &operator=(const FlushAtUnload &) = delete;
    ~FlushAtUnload() {
        if (gEchoFailed.load(std::memory_order_relaxed)) return;
        Echo echo;
        echo.Write({}, true);
    }
} gFlushAtUnload;

} // namespace

void Echo::Write(std::initializer_list<std::string_view> pieces, bool flush) {
    if (gEchoFailed.load(std::memory_order_relaxed)) return;
    BeforeWrite();
    bool ok = true;
    for (std::string_view piece : pieces)
        ok = ok && std::fwrite(piece.data(), 1, piece.size(), stdout) == piece.size();
    if (ok && flush) ok = std::fflush(stdout) == 0;
    if (!ok) {
        AfterFailure();
        gEchoFailed.store(true, std::memory_order_relaxed);
    }
}

} // namespace tessamere
