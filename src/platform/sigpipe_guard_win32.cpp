#include "sigpipe_guard.h"

namespace tessamere {

// A write to a pipe whose reader has gone fails with an error and raises no
// signal here, so there is nothing to guard.

SigpipeGuard::~SigpipeGuard() {}

void SigpipeGuard::Hold() {}

void SigpipeGuard::NoteFailure() {}

} // namespace tessamere
