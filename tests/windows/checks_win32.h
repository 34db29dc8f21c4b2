// What the Windows check programs share: their count of faults, a file's
// bytes put and got, and a main that loads the DLL around a body.
#pragma once

#include "../support/case_table.h"

#include <functional>
#include <optional>
#include <string>

namespace tessamere::test {

// Reports `what` under `check` and counts a fault, unless `ok`.
void Check(bool ok, const char *check, const std::string &what);

// The faults counted so far, reported on stderr: 0 when there are none, else 1.
int FaultsResult();

// Writes `bytes` as the whole of the file at `path`.
void Put(const std::string &path, const std::string &bytes);

// The bytes of the file at `path`, or nothing when it cannot be opened.
std::optional<std::string> FileBytes(const std::string &path);

// The bytes of the file at `path`, or "(missing)".
std::string Get(const std::string &path);

// Loads the DLL as a host does and runs `body` with it: body's result, 1 when
// the DLL cannot be loaded, 2 when the body throws.
int WithExports(const std::function<int(const Exports &)> &body);

} // namespace tessamere::test
