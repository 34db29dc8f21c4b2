// Where the profile-string writer puts one key's value text in a settings
// file's bytes, leaving every other byte as it was.
#pragma once

#include <string>
#include <string_view>

namespace tessamere {

// Gives in `out` the file `text` with the line "key=value" replacing the key's
// line in `section`, or added after that section's last key line, or added
// with a new section at the end of what the readers read. False, `out` then
// meaning nothing, when the readers would not read the value back from it:
// another line for the key comes first, the key or value would break the line
// format, or the section stands only after an end-of-file mark.
bool PlaceProfileString(std::string_view text, std::string_view section, std::string_view key,
                        std::string_view value, std::string &out);

} // namespace tessamere
