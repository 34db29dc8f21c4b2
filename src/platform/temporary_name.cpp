#include "temporary_name.h"

#include <atomic>
#include <cstdio>

namespace tessamere {

std::string TemporaryName(const std::string &target, const char *separators, unsigned long first,
                          unsigned long second) {
    static std::atomic<unsigned> counter{0};
    std::string::size_type cut = target.find_last_of(separators);
    std::string name = cut == std::string::npos
                           ? "." + target
                           : target.substr(0, cut + 1) + "." + target.substr(cut + 1);
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".%lx.%u.%lx.tmp", first,
                  counter.fetch_add(1, std::memory_order_relaxed), second);
    return name.append(suffix);
}

} // namespace tessamere
