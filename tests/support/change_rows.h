// Changes of a six-byte file, some asking for bytes it does not have, and
// the content each must leave on every platform and by every road.
#pragma once

#include "platform/content_change.h"

namespace tessamere::test {

inline constexpr const char *kChangedFile = "abcdef";

struct ChangeRow {
    const char *name;
    Splice change;
    const char *after;
};

inline const ChangeRow kChangeRows[] = {
    {"a change inside", {1, 3, "X"}, "aXdef"},
    {"a change to the end", {2, kToTheEnd, "X"}, "abX"},
    {"a change at the end", {6, 6, "X"}, "abcdefX"},
    {"a start past the end", {10, 20, "X"}, "abcdefX"},
    {"an end before the start", {4, 2, "X"}, "abcdXef"},
    {"an end before a start past the end", {9, 3, "X"}, "abcdefX"},
};

} // namespace tessamere::test
