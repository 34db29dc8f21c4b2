/*
 * Refuses null arguments, null records and a zero count before ReadItems runs under Guarded.
 */
#include "../read/read.h"
#include "call_guard.h"
#include "record_check.h"

using namespace tessamere;

extern "C" TESSAMERE_FLATTENED TESSAMERE_API IniResult TESSAMERE_CALL
ReadIniData(const char *iniPath, const IniItem *items, int32_t count) {
    // HasNullRecord dereferences `items`, so it comes last.
    if (!iniPath || !items || count == 0 || HasNullRecord(items, count)) return IniBadArgument;
    return Guarded(IniOpenFailed, [&] { return ReadItems(iniPath, items, count); });
}
