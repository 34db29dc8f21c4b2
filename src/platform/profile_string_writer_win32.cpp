#include "file_handle_win32.h"
#include "profile_string_writer.h"

namespace tessamere {

bool RunProfileStringWriter(const char *path, std::string_view current, const char *section,
                            const char *key, const char *value, std::optional<std::string> &made) {
    // A path the system's writer could not take is refused, as on a system
    // where the writer works on the file itself.
    std::string full;
    if (!FullPath(path, full) || full.size() >= MAX_PATH) return false;
    // The copy lies in the user's own temporary folder, where no other user
    // can swap it for a link to another file before the writer opens it.
    char folder[MAX_PATH];
    const DWORD length = gWin32.GetTempPathA(MAX_PATH, folder);
    if (length == 0 || length >= MAX_PATH) return false;
    std::string copy;
    // Shared with every opener, as the system's writer opens it by name.
    HANDLE out = CreateTemporary(std::string(folder, length) + "tessamere.ini", kShareAll,
                                 FILE_ATTRIBUTE_NORMAL, copy);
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
