#include "profile_string_writer.h"

namespace tessamere {

// POSIX has no profile-string writer: the line goes where our placement put it.
bool RunProfileStringWriter(const char *, FileReplacement &, const char *, const char *,
                            const char *, std::optional<std::string> &) {
    return true;
}

} // namespace tessamere
