#include "../write/write.h"
#include "call_guard.h"

using namespace tessamere;

extern "C" TESSAMERE_API IniResult TESSAMERE_CALL WriteIniData(const char *iniPath,
                                                               const IniItem *items,
                                                               int32_t count) {
    // A record's null key or value the writer finds as it checks each record,
    // before it opens anything.
    if (!iniPath || !items || count == 0) return IniBadArgument;
    return Guarded(IniWriteFailed, [&] { return WriteItems(iniPath, items, count); });
}
