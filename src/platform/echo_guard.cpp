#include "platform.h"

#include <cerrno>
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

void Echo::BeforeWrite() {
    sigset_t pipe = PipeSignal();
    pthread_sigmask(SIG_BLOCK, &pipe, &oldMask_);
}

void Echo::AfterFailure() {
    brokenPipe_ = brokenPipe_ || errno == EPIPE;
}

void Echo::AfterCall() {
    // A SIGPIPE the host had blocked already is the host's to take.
    if (brokenPipe_ && !sigismember(&oldMask_, SIGPIPE)) SwallowPipeSignal();
    pthread_sigmask(SIG_SETMASK, &oldMask_, nullptr);
}

} // namespace tessamere
