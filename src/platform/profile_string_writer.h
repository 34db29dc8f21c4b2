// The platform's profile-string writer, run on a copy of a settings file so
// that the file the readers read is never touched by it.
#pragma once

#include <string>
#include <string_view>

namespace tessamere {

// Gives in `made` what the platform's writer makes of `current`, the content
// of the settings file at `path`, when it stores `value` as the value text of
// `key` in `section`. On entry `made` holds what our own placement made of
// `current`; where the platform has no writer of its own (POSIX) that is the
// writer's work, and `made` stays as it is. False when the writer fails.
bool RunProfileStringWriter(const char *path, std::string_view current, const char *section,
                            const char *key, const char *value, std::string &made);

} // namespace tessamere
