// Compiled as C++: the public header must need nothing more.
#include "tessamere.h"

static_assert(sizeof(IniValueType) == 4 && sizeof(IniResult) == 4);
static_assert(IniOk == 0 && IniWriteFailed == 1 && IniBadArgument == 3 && IniOpenFailed == 4);
IniResult (*header_check_read)(const char *, const char *, void *, IniValueType) = ReadIniItemData;
