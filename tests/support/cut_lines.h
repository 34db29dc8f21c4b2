// Lines cut at the line capacity around a requested key: their first 1023
// characters (the cut text) are the key, hold it or start like it, and the
// byte after the cut is one of each class. Shared by the unit tables and the
// fuzz targets, which hold the readers to the reference reader on them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessamere::test {

// What may follow the cut: a space, "=", a letter, CR, CR LF, LF, NUL, the
// end-of-file mark, or the end of the file (empty).
const std::vector<std::string> &BytesAfterCut();

// `key` with the case of its ASCII letters swapped, so that only a match that
// folds every byte finds it.
std::string SwappedCase(std::string_view key);

// The 1023 characters of `lead`, `key` and `fill` repeated, cut there.
std::string CutText(std::string_view lead, std::string_view key, char fill);

// `cutText`, then `after`, then (unless the file ends there) the rest of the
// line and a next line: "ZZ = 9" CR LF.
std::string CutLine(std::string_view cutText, std::string_view after);

} // namespace tessamere::test
