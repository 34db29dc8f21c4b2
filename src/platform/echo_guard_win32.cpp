#include "platform.h"

namespace tessamere {

// A write to a pipe whose reader has gone fails with an error and raises no
// signal here, so the echo needs no guard.

void Echo::BeforeWrite() {}

void Echo::AfterFailure() {}

void Echo::AfterCall() {}

} // namespace tessamere
