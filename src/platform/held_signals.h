// Signals that a POSIX writer of the library keeps from the calling thread
// while it writes, and takes again when it is done.
#pragma once

#include <csignal>

namespace tessamere {

// The set that holds `signal` alone.
sigset_t OneSignal(int signal);

// Takes a pending `signal` of this thread, unless `hostMask`, the mask the
// host had before the library blocked it, blocks it too: then it is the
// host's to take.
void TakePending(int signal, const sigset_t &hostMask);

// Keeps SIGXFSZ from the calling thread while it lives, so that a write past
// the file-size limit fails (EFBIG) instead of ending the host; one that such
// a write raised is taken when it ends.
class FileSizeSignalHeld {
public:
    FileSizeSignalHeld();
    ~FileSizeSignalHeld();
    FileSizeSignalHeld(const FileSizeSignalHeld &) = delete;
    FileSizeSignalHeld &operator=(const FileSizeSignalHeld &) = delete;

private:
    sigset_t old_;
    bool held_ = false;
};

} // namespace tessamere
