/*
 * Scans the records in order and stops at the first null key or value.
 */
#include "record_check.h"

namespace tessamere {

bool HasNullRecord(const IniItem *items, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i)
        if (!items[i].key || !items[i].value) return true;
    return false;
}

} // namespace tessamere
