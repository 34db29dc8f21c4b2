#include "platform.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <pthread.h>

namespace tessamere {

namespace {

std::atomic<bool> gEchoFailed{false};

sigset_t PipeSignal() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    return set;
}

// Takes a pending SIGPIPE of this thread, raised by our own write.
void SwallowPipeSignal() {
    sigset_t pipe = PipeSignal();
    const timespec none = {0, 0};
    while (sigtimedwait(&pipe, nullptr, &none) < 0 && errno == EINTR) {
    }
}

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

Echo::~Echo() {
    if (!guarded_) return;
    // A SIGPIPE the host had blocked already is the host's to take.
    if (brokenPipe_ && !sigismember(&oldMask_, SIGPIPE)) SwallowPipeSignal();
    pthread_sigmask(SIG_SETMASK, &oldMask_, nullptr);
}

void Echo::Write(std::initializer_list<std::string_view> pieces, bool flush) {
    if (gEchoFailed.load(std::memory_order_relaxed)) return;
    if (!guarded_) {
        sigset_t pipe = PipeSignal();
        pthread_sigmask(SIG_BLOCK, &pipe, &oldMask_);
        guarded_ = true;
    }
    bool ok = true;
    for (std::string_view piece : pieces)
        ok = ok && std::fwrite(piece.data(), 1, piece.size(), stdout) == piece.size();
    if (ok && flush) ok = std::fflush(stdout) == 0;
    if (!ok) {
        brokenPipe_ = brokenPipe_ || errno == EPIPE;
        gEchoFailed.store(true, std::memory_order_relaxed);
    }
}

} // namespace tessamere
