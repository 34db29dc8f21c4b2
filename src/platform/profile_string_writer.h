// The platform's profile-string writer, run on a copy of a settings file so
// that the file the readers read is never touched by it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessamere {

// Gives in `made` what the platform's writer makes of `current`, the content
// of the settings file at `path`, when it stores `value` as the value text of
// `key` in `section`. Where the platform has no writer of its own (POSIX),
// `made` is left empty: our placement is the writer's work. False when the
// writer fails.
bool RunProfileStringWriter(const char *path, std::string_view current, const char *section,
                            const char *key, const char *value, std::optional<std::string> &made);

} // namespace tessamere
