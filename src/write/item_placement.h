// Where the single-item write puts one key's line in a settings file's bytes,
// and when it refuses to: the same rules on every platform, applied before
// any writer is called.
#pragma once

#include "../format/line_walk.h"
#include "../platform/content_change.h"

#include <string>
#include <string_view>

namespace tessamere {

// True when "key=value" makes one line that the readers read back as written:
// no CR, LF or end-of-file mark in key or value, no "=" in the key, a key that
// does not start with "[" once trimmed (a section header), and no more than
// 1023 characters.
bool ItemLineFits(std::string_view key, std::string_view value);

// Gives in `change` how the file `text` takes the line "key=value": in place
// of the key's line in `section`, or added after that section's last key line,
// or added with a new section at the end of what the readers read. The bytes
// written (with a line end or section header they need) are kept in `line`.
// False, `change` then meaning nothing, when the readers would not read the
// value back: another line for the key comes first, or one that reads another
// value comes after it (a batch read that passes the new line would find it),
// the line does not fit
// (ItemLineFits), or the section stands only after an end-of-file mark; false
// too when `text` could not be read.
bool PlaceItem(SettingsBytes &text, std::string_view section, std::string_view key,
               std::string_view value, std::string &line, Splice &change);

} // namespace tessamere
