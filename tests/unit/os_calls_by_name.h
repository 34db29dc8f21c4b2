// The OS-call table's entries by name, for the tests that swap them by name
// or walk the whole table.
#pragma once

#include "platform/os_calls.h"

namespace tessamere {

// Any entry, for the calls by name; cast back to the entry's own type.
using AnyOsCall = void (*)();
// Sets the entry `name` to `call`, or back to its default when `call` is null.
// False for a name that is not in the table.
bool SetOsCall(const char *name, AnyOsCall call);
// The entry in use, or null for a name that is not in the table.
AnyOsCall GetOsCall(const char *name);
// The entry after `name` in the table (the first for null), or null after the last.
const char *NextOsCall(const char *name);
// Every entry back to its default.
void ResetOsCalls();

} // namespace tessamere
