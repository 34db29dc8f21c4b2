#include "file_handle_win32.h"
#include "profile_string_writer.h"

namespace tessamere {

bool RunProfileStringWriter(const char *path, std::string_view current, const char *section,
                            const char *key, const char *value, std::optional<std::string> &made) {
    // The system's writer is handed an absolute path it can take whole; a
    // relative one it would look for in the Windows folder.
    std::string full;
    if (!FullPath(path, full)) return false;
    std::string copy;
    HANDLE out = CreateTemporary(full, FILE_ATTRIBUTE_NORMAL, copy);
    if (!out) return false;
    bool ok = WriteWhole(out, current);
    ok = gWin32.CloseHandle(out) && ok;
    ok = ok && copy.size() < MAX_PATH &&
         gWin32.WritePrivateProfileStringA(section, key, value, copy.c_str()) == 1;
    if (ok) {
        BY_HANDLE_FILE_INFORMATION info;
        HANDLE in =
            OpenRegularFile(copy.c_str(), GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, info);
        ok = in && ReadWhole(in, made.emplace());
        if (in) gWin32.CloseHandle(in);
    }
    gWin32.DeleteFileA(copy.c_str());
    return ok;
}

} // namespace tessamere
