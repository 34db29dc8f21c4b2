/*
 * Builds and recognises the names of files that sit beside a target, each a dot, the target's own
 * name and a suffix. A single function lays out these names, so an entry is recognised by taking
 * its suffix off, building the name again and comparing. Nothing here touches the file system, and
 * the one state shared between calls is an atomic counter.
 */
#include "temporary_name.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>

namespace tessamere {

std::string SiblingName(const std::string &target, const char *separators,
                        std::string_view suffix) {
    const std::string::size_type cut = target.find_last_of(separators);
    const std::string::size_type start = cut == std::string::npos ? 0 : cut + 1;
    const std::string_view own = std::string_view(target).substr(start);
    // One byte goes to the leading dot, so a 20-byte suffix leaves 234 for the target's name. The
    // min keeps the unsigned subtraction from wrapping when the suffix is longer than a whole
    // name.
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
    // Relaxed order is enough, as only the distinct value matters.
    static std::atomic<unsigned> counter{0};
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".%lx.%u.%lx.tmp", first,
                  counter.fetch_add(1, std::memory_order_relaxed), second);
    return SiblingName(target, separators, suffix);
}

namespace {

bool Digits(const std::string &text, std::string::size_type from, std::string::size_type to,
            const char *allowed) {
    return from < to && text.find_first_not_of(allowed, from) >= to;
}

// Finds the numbers of a name that ends in ".<hex>.<decimal>.<hex>" and
// ".tmp" or ".old": where they start (the dot before the first) and where
// the second starts, and the first number's value.
bool Split(const std::string &name, std::string::size_type &numbers, std::string::size_type &rest,
           unsigned long &first) {
    const std::string::size_type size = name.size();
    // The shortest form, such as ".a.1.2.3.tmp", has 12 bytes.
    if (size < 12 || name[0] != '.') return false;
    const std::string end = name.substr(size - 4);
    if (end != ".tmp" && end != ".old") return false;
    std::string::size_type dots[3];
    std::string::size_type at = size - 4;
    // Found from the right, so that dots in the target's own name do no harm.
    for (std::string::size_type &dot : dots) {
        dot = name.rfind('.', at - 1);
        if (dot == std::string::npos || dot == 0) return false;
        at = dot;
    }
    // Dots 17 apart enclose 16 hex digits, the most that a 64-bit unsigned long holds.
    const char *hex = "0123456789abcdef";
    if (!Digits(name, dots[2] + 1, dots[1], hex) ||
        !Digits(name, dots[1] + 1, dots[0], "0123456789") ||
        !Digits(name, dots[0] + 1, size - 4, hex) || dots[1] - dots[2] > 17 ||
        size - 4 - dots[0] > 17)
        return false;
    numbers = dots[2];
    rest = dots[1];
    first = std::stoul(name.substr(dots[2] + 1, dots[1] - dots[2] - 1), nullptr, 16);
    return true;
}

} // namespace

std::string OldContentName(const std::string &target, const char *separators,
                           const std::string &temporary, unsigned long inode) {
    std::string::size_type numbers, rest;
    unsigned long first;
    if (!Split(temporary, numbers, rest, first)) return temporary;
    char number[24];
    std::snprintf(number, sizeof number, ".%lx", inode);
    // With inode 42, ".a.1f.3.9c.tmp" gives ".2a.3.9c" here. The name is then laid out anew from
    // the target, as the suffix may have changed length.
    const std::string suffix = number + temporary.substr(rest, temporary.size() - 4 - rest);
    return SiblingName(target, separators, suffix + ".old");
}

Sibling SiblingOf(const std::string &target, const std::string &entry, unsigned long &inode) {
    // The writers' own name for `target` with that ending, and no other.
    std::string::size_type numbers, rest;
    // A long target is shortened here just as when the name was made, so a cut name still matches.
    if (!Split(entry, numbers, rest, inode) ||
        SiblingName(target, "/", std::string_view(entry).substr(numbers)) != entry)
        return Sibling::Other;
    return entry.compare(entry.size() - 4, 4, ".old") == 0 ? Sibling::OldContent
                                                           : Sibling::NewContent;
}

} // namespace tessamere
