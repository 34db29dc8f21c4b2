/*
 * Writes one item: null pointers are refused first, then WriteItem runs under Guarded.
 */
#include "../write/write.h"
#include "call_guard.h"

using namespace tessamere;

extern "C" TESSAMERE_API IniResult TESSAMERE_CALL WriteIniItemData(const char *iniPath,
                                                                   const char *key,
                                                                   const void *value,
                                                                   IniValueType type) {
    // `type` is not checked here, so WriteItem gets the code as the caller gave it.
    if (!iniPath || !key || !value) return IniBadArgument;
    return Guarded(IniWriteFailed, [&] { return WriteItem(iniPath, key, value, type); });
}
