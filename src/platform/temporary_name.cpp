#include "temporary_name.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace tessamere {

std::string SiblingName(const std::string &target, const char *separators,
                        std::string_view suffix) {
    const std::string::size_type cut = target.find_last_of(separators);
    const std::string::size_type start = cut == std::string::npos ? 0 : cut + 1;
    const std::string_view own = std::string_view(target).substr(start);
    const std::size_t room = kNameMax - 1 - std::min(suffix.size(), kNameMax - 1);
    std::size_t keep = std::min(own.size(), room);
    // A UTF-8 character's continuation bytes start with the bits 10.
    while (keep > 0 && keep < own.size() && (static_cast<unsigned char>(own[keep]) & 0xC0) == 0x80)
        --keep;
    std::string name = target.substr(0, start);
    return name.append(".").append(own.substr(0, keep)).append(suffix);
}

std::string TemporaryName(const std::string &target, const char *separators, unsigned long first,
                          unsigned long second) {
    static std::atomic<unsigned> counter{0};
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".%lx.%u.%lx.tmp", first,
                  counter.fetch_add(1, std::memory_order_relaxed), second);
    return SiblingName(target, separators, suffix);
}

} // namespace tessamere
