#include "../write/write.h"
#include "call_guard.h"
#include "record_check.h"

using namespace tessamere;

extern "C" TESSAMERE_API IniResult TESSAMERE_CALL WriteIniData(const char *iniPath,
                                                               const IniItem *items,
                                                               int32_t count) {
    if (!iniPath || !items || count == 0 || HasNullRecord(items, count)) return IniBadArgument;
    return Guarded(IniWriteFailed, [&] { return WriteItems(iniPath, items, count); });
}
