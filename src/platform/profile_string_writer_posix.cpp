#include "file_replacement.h"
#include "profile_string_writer.h"
#include "profile_text.h"

#include <string>

namespace tessamere {

int WritePrivateProfileStringA(const char *section, const char *key, const char *value,
                               const char *path) {
    if (!section || !key || !value || !path) return 0;
    FileReplacement file;
    // Another program's file that took the place since the read is read again.
    for (int attempt = 0; attempt < kWriteAttempts; ++attempt) {
        if (file.Open(path) != FileReplacement::Opened::Yes) return 0;
        std::string old;
        std::string text;
        if (!file.ReadContent(old) || !PlaceProfileString(old, section, key, value, text)) return 0;
        FileReplacement::Committed committed = file.Commit(text);
        if (committed != FileReplacement::Committed::Superseded)
            return committed == FileReplacement::Committed::Yes ? 1 : 0;
    }
    return 0;
}

} // namespace tessamere
