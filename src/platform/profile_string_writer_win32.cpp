#include "file_handle_win32.h"
#include "profile_string_writer.h"

namespace tessamere {

namespace {

// The whole content of the file at `name`, read into room of its exact size.
bool ReadMade(const std::string &name, std::string &made) {
    BY_HANDLE_FILE_INFORMATION info;
    HANDLE in =
        OpenRegularFile(name.c_str(), GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, info);
    if (!in) return false;
    const std::uint64_t size =
        (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    bool ok = size < made.max_size();
    if (ok) made.reserve(static_cast<std::size_t>(size));
    ok = ok && ReadWhole(in, made);
    gWin32.CloseHandle(in);
    return ok;
}

// Whether the process `id` may still be at work: false only once it is known
// to have ended.
bool MayRun(unsigned long id) {
    HANDLE process = gWin32.OpenProcess(SYNCHRONIZE, FALSE, id);
    if (!process) return GetLastError() != ERROR_INVALID_PARAMETER;
    const bool running = gWin32.WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    gWin32.CloseHandle(process);
    return running;
}

// The copies' name, for CreateTemporary in the temporary folder.
constexpr const char *kCopyName = "tessamere.ini";

} // namespace

bool RunProfileStringWriter(const char *path, FileReplacement &file, const char *section,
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
    // The system's writer opens the copy by name, so it cannot go when its
    // handle closes: a writer killed meanwhile leaves it, and the next one
    // deletes it once the process that made it is known to have ended.
    const std::string temporary(folder, length);
    EachLeftover(temporary, kCopyName,
                 [](const std::string &leftover, Leftover kind, unsigned long process) {
                     if (kind == Leftover::Temporary && !MayRun(process))
                         gWin32.DeleteFileA(leftover.c_str());
                 });
    std::string copy;
    // Shared with every opener, as the system's writer opens it by name.
    HANDLE out = CreateTemporary(temporary + kCopyName, kShareAll, FILE_ATTRIBUTE_NORMAL, copy);
    if (!out) return false;
    bool ok = file.CopyTo(out);
    ok = gWin32.CloseHandle(out) && ok;
    ok = ok && copy.size() < MAX_PATH &&
         gWin32.WritePrivateProfileStringA(section, key, value, copy.c_str()) == 1 &&
         ReadMade(copy, made.emplace());
    gWin32.DeleteFileA(copy.c_str());
    return ok;
}

} // namespace tessamere
