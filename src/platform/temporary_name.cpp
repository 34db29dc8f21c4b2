#include "temporary_name.h"

#include <atomic>
#include <cstdio>
#include <string>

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

namespace {

// A name of the form ".<stem>.<hex>.<decimal>.<hex><end>", taken apart.
struct SiblingParts {
    std::string stem; // with its leading dot
    unsigned long first = 0, second = 0;
    std::string end; // ".tmp" or ".old"
};

bool Digits(const std::string &text, std::string::size_type from, std::string::size_type to,
            const char *allowed) {
    return from < to && text.find_first_not_of(allowed, from) >= to;
}

bool Split(const std::string &name, SiblingParts &parts) {
    const std::string::size_type size = name.size();
    if (size < 12 || name[0] != '.') return false;
    parts.end = name.substr(size - 4);
    if (parts.end != ".tmp" && parts.end != ".old") return false;
    std::string::size_type dots[3];
    std::string::size_type at = size - 4;
    for (std::string::size_type &dot : dots) {
        dot = name.rfind('.', at - 1);
        if (dot == std::string::npos || dot == 0) return false;
        at = dot;
    }
    const char *hex = "0123456789abcdef";
    if (!Digits(name, dots[2] + 1, dots[1], hex) ||
        !Digits(name, dots[1] + 1, dots[0], "0123456789") ||
        !Digits(name, dots[0] + 1, size - 4, hex) || dots[1] - dots[2] > 17 ||
        size - 4 - dots[0] > 17)
        return false;
    parts.stem = name.substr(0, dots[2]);
    parts.first = std::stoul(name.substr(dots[2] + 1, dots[1] - dots[2] - 1), nullptr, 16);
    parts.second = std::stoul(name.substr(dots[0] + 1, size - 4 - dots[0] - 1), nullptr, 16);
    return true;
}

} // namespace

std::string OldContentName(const std::string &temporary, unsigned long inode) {
    SiblingParts parts;
    if (!Split(temporary, parts)) return temporary;
    const std::string::size_type numbers = temporary.find('.', parts.stem.size() + 1);
    char first[24];
    std::snprintf(first, sizeof first, ".%lx", inode);
    return parts.stem + first + temporary.substr(numbers, temporary.size() - 4 - numbers) + ".old";
}

Sibling SiblingOf(const std::string &target, const std::string &entry, unsigned long &inode) {
    SiblingParts parts, ours;
    // The stem is the one the writers make for `target` with those numbers.
    if (!Split(entry, parts) ||
        !Split(TemporaryName(target, "/", parts.first, parts.second), ours) ||
        parts.stem != ours.stem)
        return Sibling::Other;
    inode = parts.first;
    return parts.end == ".old" ? Sibling::OldContent : Sibling::NewContent;
}

} // namespace tessamere
