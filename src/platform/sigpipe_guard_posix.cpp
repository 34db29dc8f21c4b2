#include "sigpipe_guard.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <pthread.h>

namespace tessamere {

namespace {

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

} // namespace

void SigpipeGuard::Hold() {
    static_assert(sizeof(sigset_t) <= kMaskBytes, "the saved mask must fit its room");
    if (held_) return;
    sigset_t pipe = PipeSignal();
    sigset_t old;
    pthread_sigmask(SIG_BLOCK, &pipe, &old);
    std::memcpy(savedMask_, &old, sizeof old);
    held_ = true;
}

void SigpipeGuard::NoteFailure() {
    brokenPipe_ = brokenPipe_ || errno == EPIPE;
}

SigpipeGuard::~SigpipeGuard() {
    if (!held_) return;
    sigset_t old;
    std::memcpy(&old, savedMask_, sizeof old);
    // A SIGPIPE the host had blocked already is the host's to take.
    if (brokenPipe_ && !sigismember(&old, SIGPIPE)) SwallowPipeSignal();
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

} // namespace tessamere
