#include "../echo/echo.h"
#include "read.h"
#include "settings_scan.h"

namespace tessamere {

IniResult ReadItems(const char *path, const IniItem *items, std::int32_t count) {
    SettingsScan scan;
    if (!scan.Open(path)) return IniOpenFailed;
    Echo echo;
    bool rewindPending = false; // the last search met the end of the file
    bool rewound = false;       // the current search began at a rewind
    for (std::int32_t index = 0; index < count;) {
        const IniItem &item = items[index];
        if (rewindPending) {
            scan.Rewind();
            rewound = true;
            rewindPending = false;
        }
        EchoBatchPrefix(echo, index, item.key);
        std::string_view text;
        if (scan.Find(TrimSpaces(item.key), text)) {
            if (ParseIniValue(text, item.type, item.value)) EchoValue(echo, item.type, item.value);
            rewound = false;
            ++index;
        } else {
            // Search the same item once more from the top, unless this search
            // already began there.
            rewindPending = true;
            if (rewound) ++index;
            EchoNotFound(echo);
        }
    }
    return IniOk;
}

} // namespace tessamere
