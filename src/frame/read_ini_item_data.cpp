/*
 * Reads one item: a null pointer gives IniBadArgument, and an exception inside ReadItem comes back
 * as IniOpenFailed.
 */
#include "../read/read.h"
#include "call_guard.h"

using namespace tessamere;

extern "C" TESSAMERE_FLATTENED TESSAMERE_API IniResult TESSAMERE_CALL
ReadIniItemData(const char *iniPath, const char *key, void *value, IniValueType type) {
    if (!iniPath || !key || !value) return IniBadArgument;
    return Guarded(IniOpenFailed, [&] { return ReadItem(iniPath, key, value, type); });
}
