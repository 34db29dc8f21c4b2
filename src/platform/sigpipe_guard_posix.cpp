#include "sigpipe_guard.h"

#include "os_calls.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <stdio_ext.h>

namespace tessamere {

namespace {

// pwritev2's "raise no SIGPIPE" flag (RWF_NOSIGNAL, Linux 6.18 on), which
// older system headers lack.
constexpr int kNoSignal = 0x00000100;

// Set once the system has refused the flag: the stream and the mask then
// carry every line for the rest of the library's life.
std::atomic<bool> gNoSignalRefused{false};

// Holds the stdio lock of stdout, also when a cancel unwinds the thread.
class StreamLock {
public:
    StreamLock() { flockfile(stdout); }
    ~StreamLock() { funlockfile(stdout); }
    StreamLock(const StreamLock &) = delete;
    StreamLock &operator=(const StreamLock &) = delete;
};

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

SigpipeGuard::Direct SigpipeGuard::WriteLine(std::string_view line) {
    if (gNoSignalRefused.load(std::memory_order_relaxed)) return Direct::NotTaken;
    // Under the stream's lock, so that no other thread's text gets into the
    // buffer between the look and the write.
    StreamLock lock;
    const int fd = fileno(stdout);
    if (fd < 0 || __fpending(stdout) != 0) return Direct::NotTaken;
    std::size_t done = 0;
    while (done < line.size()) {
        iovec piece = {const_cast<char *>(line.data() + done), line.size() - done};
        // Offset -1: at the descriptor's position, as write(2) does.
        ssize_t put = gOsCalls.pwritev2(fd, &piece, 1, -1, kNoSignal);
        if (put > 0) {
            done += static_cast<std::size_t>(put);
        } else if (put < 0 && errno == EINTR) {
            continue;
        } else if (put < 0 && done == 0 &&
                   (errno == EOPNOTSUPP || errno == EINVAL || errno == ENOSYS)) {
            gNoSignalRefused.store(true, std::memory_order_relaxed);
            return Direct::NotTaken;
        } else {
            return Direct::Failed;
        }
    }
    return Direct::Written;
}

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
