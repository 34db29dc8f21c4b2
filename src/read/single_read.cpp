/*
 * Reads one setting in a single forward search; IniOk tells that the file opened, even when no
 * line matched the key.
 */
#include "../echo/echo.h"
#include "read.h"
#include "settings_scan.h"

namespace tessamere {

IniResult ReadItem(const char *path, const char *key, void *value, IniValueType type) {
    SettingsScan scan;
    if (!scan.Open(path)) return IniOpenFailed;
    std::string_view text;
    if (scan.Find(TrimSpaces(key), text) && ParseIniValue(text, type, value)) {
        Echo echo;
        EchoValue(echo, type, value);
    }
    return IniOk;
}

} // namespace tessamere
