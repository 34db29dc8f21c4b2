// The texts of the diagnostic echo.
#pragma once

#include "../platform/platform.h"
#include "tessamere.h"

#include <cstdint>

namespace tessamere {

// The value in the caller's storage as the echo renders it ("1"/"0" for a
// boolean byte that is nonzero/zero, decimal, the text), a line feed, a flush.
// Nothing for an unlisted type code.
void EchoValue(Echo &echo, IniValueType type, const void *value);

// The batch read's "index: key = ", left unflushed for the value to follow.
void EchoBatchPrefix(Echo &echo, std::int32_t index, const char *key);

// The batch read's line for a key it did not find.
void EchoNotFound(Echo &echo);

} // namespace tessamere
