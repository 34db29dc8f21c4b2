/*
 * Fills the constant Win32 call table and the swappable copy callers use.
 */
#include "os_calls_win32.h"

namespace tessamere {

#define TESSAMERE_WIN32_CALL_DEFAULT(name) ::name,
const Win32Calls kSystemWin32Calls = {TESSAMERE_WIN32_CALLS(TESSAMERE_WIN32_CALL_DEFAULT)};
#undef TESSAMERE_WIN32_CALL_DEFAULT

// Must stay below kSystemWin32Calls, whose initialised entries it copies.
Win32Calls gWin32 = kSystemWin32Calls;

} // namespace tessamere
