// The platform's profile-string writer, run on a copy of a settings file so
// that the file the readers read is never touched by it.
#pragma once

#include "file_replacement.h"

#include <optional>
#include <string>

namespace tessamere {

// Gives in `made` what the platform's writer makes of the content of `file`,
// the locked settings file at `path`, when it stores `value` as the value
// text of `key` in `section`. Where the platform has no writer of its own
// (POSIX), `made` is left empty: our placement is the writer's work. False
// when the writer fails or the file cannot be read.
bool RunProfileStringWriter(const char *path, FileReplacement &file, const char *section,
                            const char *key, const char *value, std::optional<std::string> &made);

} // namespace tessamere
