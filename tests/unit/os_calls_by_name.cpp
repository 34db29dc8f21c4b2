/*
 * Finds entries of the gOsCalls table by their names, to read, swap, walk or reset them. The name
 * list, the setter and the getter all expand the same TESSAMERE_OS_CALLS list, so an entry added
 * there is known to all three.
 */
#include "os_calls_by_name.h"

#include <cstddef>
#include <cstring>

namespace tessamere {

namespace {

#define TESSAMERE_OS_CALL_NAME(name, result, parameters) #name,
constexpr const char *kNames[] = {TESSAMERE_OS_CALLS(TESSAMERE_OS_CALL_NAME)};
#undef TESSAMERE_OS_CALL_NAME

} // namespace

bool SetOsCall(const char *name, AnyOsCall call) {
// Each entry becomes its own test and return; decltype casts the call back to that entry's exact
// type, which it must have to be called.
#define TESSAMERE_OS_CALL_SET(entry, result, parameters)                                           \
    if (std::strcmp(name, #entry) == 0) {                                                          \
        gOsCalls.entry =                                                                           \
            call ? reinterpret_cast<decltype(gOsCalls.entry)>(call) : kSystemOsCalls.entry;        \
        return true;                                                                               \
    }
    TESSAMERE_OS_CALLS(TESSAMERE_OS_CALL_SET)
#undef TESSAMERE_OS_CALL_SET
    return false;
}

AnyOsCall GetOsCall(const char *name) {
#define TESSAMERE_OS_CALL_GET(entry, result, parameters)                                           \
    if (std::strcmp(name, #entry) == 0) return reinterpret_cast<AnyOsCall>(gOsCalls.entry);
    TESSAMERE_OS_CALLS(TESSAMERE_OS_CALL_GET)
#undef TESSAMERE_OS_CALL_GET
    return nullptr;
}

const char *NextOsCall(const char *name) {
    const std::size_t count = sizeof kNames / sizeof kNames[0];
    if (!name) return kNames[0];
    // Stops one short of the end so that i + 1 stays in range; the last name and an unknown one
    // both give null.
    for (std::size_t i = 0; i + 1 < count; ++i)
        if (std::strcmp(name, kNames[i]) == 0) return kNames[i + 1];
    return nullptr;
}

void ResetOsCalls() {
    gOsCalls = kSystemOsCalls;
}

} // namespace tessamere
