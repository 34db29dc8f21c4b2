// Keeps a write to standard output from killing the host with SIGPIPE when
// the pipe's reader has gone.
#pragma once

#include <cstddef>

namespace tessamere {

// Held over the writes of one call. While held, SIGPIPE is kept from the
// calling thread; when the guard ends, a SIGPIPE that those writes raised is
// taken and the thread's own signal mask comes back. Where a broken pipe
// raises no signal, the guard does nothing.
class SigpipeGuard {
public:
    SigpipeGuard() = default;
    SigpipeGuard(const SigpipeGuard &) = delete;
    SigpipeGuard &operator=(const SigpipeGuard &) = delete;
    ~SigpipeGuard();

    // Keeps SIGPIPE from the thread until the guard ends; once is enough.
    void Hold();
    // Told after a write or flush failed, with errno as the failure left it.
    void NoteFailure();

private:
    // Room for the thread's own signal mask (a sigset_t) while held.
    static constexpr std::size_t kMaskBytes = 128;

    unsigned char savedMask_[kMaskBytes];
    bool held_ = false;
    bool brokenPipe_ = false; // a write failed on a pipe without a reader
};

} // namespace tessamere
