// Keeps a call of the library from being cancelled half-way.
#pragma once

namespace tessamere {

// While it lives, a cancellation request for the calling thread (POSIX
// threads) waits; it is acted on after the call, at the host's next
// cancellation point.
class CancelShield {
public:
    CancelShield();
    ~CancelShield();
    CancelShield(const CancelShield &) = delete;
    CancelShield &operator=(const CancelShield &) = delete;

private:
    int old_ = 0;
    bool set_ = false;
};

} // namespace tessamere
