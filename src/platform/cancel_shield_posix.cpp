/*
 * Turns off the calling thread's cancellation, then restores the state found, so shields can nest.
 */
#include "cancel_shield.h"
#include "os_calls.h"

namespace tessamere {

CancelShield::CancelShield() {
    set_ = gOsCalls.pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &old_) == 0;
}

CancelShield::~CancelShield() {
    if (set_) gOsCalls.pthread_setcancelstate(old_, &old_);
}

} // namespace tessamere
