// Our single-item writer against the platform's profile-string writer: a
// corpus of starting files times rows of single-item writes, each row's
// outcome read back by both readers, so that the runs of two platforms can be
// compared key by key.
#pragma once

#include "case_table.h"

#include <map>
#include <string>
#include <vector>

namespace tessamere::test {

// What one run produced: "<file>/<row>/<what>" to an escaped text, where
// <what> is "write <n>" for a write's result and "item <key>" or "batch <key>"
// for what the single-item and the batch reader read back as a string
// ("absent" when the key was not found), and "file" for whether the row left
// the file "unchanged", "changed" or "missing".
using DifferentialReport = std::map<std::string, std::string>;

// Runs every starting file with every row of writes on a settings file at `path`.
DifferentialReport RunDifferential(const Exports &exports, const std::string &path);

// The report as text, one "name\tvalue" per line, and back.
std::string FormatReport(const DifferentialReport &report);
DifferentialReport ParseReport(const std::string &text);

// Compares our run (`ours`) with the platform writer's (`theirs`). Returns
// every difference that the list of expected differences does not explain,
// and every listed difference that did not occur; `explained` receives the
// differences that were expected, under their reason.
std::vector<std::string> CompareReports(const DifferentialReport &ours,
                                        const DifferentialReport &theirs,
                                        std::map<std::string, std::vector<std::string>> &explained);

} // namespace tessamere::test
