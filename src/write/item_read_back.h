// The check that a single-item write changed what the readers read for its
// key alone, made on the content a writer produced before it replaces a file.
#pragma once

#include "../format/line_walk.h"

#include <string_view>

namespace tessamere {

// True when every line for `key` in `made` reads `value` (spaces trimmed, as
// the readers trim them), and the other setting lines of `made`, in order,
// have the key parts and value parts of those of `old`: the write replaced
// the key's first line, or put a line ahead of the file's lines for the key,
// nothing else.
// Empty lines and section headers are passed over: no reading depends on them.
bool ReadsBackOnly(SettingsBytes &old, SettingsBytes &made, std::string_view key,
                   std::string_view value);

} // namespace tessamere
