/* The record and codes hosts lay out by hand (ctypes structures, other
 * languages' bindings) must keep their sizes and offsets: a change here breaks
 * every host built against the old layout. */
#include "tessamere.h"

#include <stddef.h>

_Static_assert(sizeof(IniValueType) == 4, "IniValueType is 32 bits");
_Static_assert(sizeof(IniResult) == 4, "IniResult is 32 bits");
_Static_assert(offsetof(IniItem, key) == 0, "IniItem.key comes first");

#if defined(_WIN32) && !defined(_WIN64)
/* 32-bit Windows hosts. */
_Static_assert(sizeof(IniItem) == 12, "IniItem is 12 bytes");
_Static_assert(offsetof(IniItem, value) == 4, "IniItem.value at 4");
_Static_assert(offsetof(IniItem, type) == 8, "IniItem.type at 8");
#elif defined(__LP64__) || defined(_WIN64)
/* 64-bit Linux and 64-bit Windows hosts (and any 64-bit platform): 4 bytes
 * of tail padding. */
_Static_assert(sizeof(IniItem) == 24, "IniItem is 24 bytes");
_Static_assert(offsetof(IniItem, value) == 8, "IniItem.value at 8");
_Static_assert(offsetof(IniItem, type) == 16, "IniItem.type at 16");
#endif
