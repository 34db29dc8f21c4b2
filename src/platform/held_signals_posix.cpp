/*
 * Blocks SIGXFSZ for the calling thread, then consumes a pending one, unless the old mask blocks
 * it, before restoring that mask.
 */
#include "held_signals.h"

#include "os_calls.h"

#include <ctime>

namespace tessamere {

sigset_t OneSignal(int signal) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    return set;
}

void TakePending(int signal, const sigset_t &hostMask) {
    if (sigismember(&hostMask, signal)) return;
    sigset_t set = OneSignal(signal);
    // A zero timeout polls, so nothing pending means no wait.
    const timespec none = {0, 0};
    Retried(gOsCalls.sigtimedwait, &set, static_cast<siginfo_t *>(nullptr), &none);
}

FileSizeSignalHeld::FileSizeSignalHeld() {
    const sigset_t signal = OneSignal(SIGXFSZ);
    held_ = gOsCalls.pthread_sigmask(SIG_BLOCK, &signal, &old_) == 0;
}

FileSizeSignalHeld::~FileSizeSignalHeld() {
    if (!held_) return;
    // Must precede the unblocking, which would deliver a pending SIGXFSZ.
    TakePending(SIGXFSZ, old_);
    gOsCalls.pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}

} // namespace tessamere
