#include "cancel_shield.h"

namespace tessamere {

// Windows threads have no cancellation.
CancelShield::CancelShield() = default;
CancelShield::~CancelShield() = default;

} // namespace tessamere
