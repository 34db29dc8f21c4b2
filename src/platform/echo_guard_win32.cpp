#include "platform.h"

namespace tessamere {

// A write to a pipe whose reader has gone fails with an error and raises no
// signal here, so the echo needs no guard.

Echo::~Echo() = default;

void Echo::BeforeWrite() {}

void Echo::AfterFailure() {}

} // namespace tessamere
