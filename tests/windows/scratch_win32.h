// Windows test helpers: a scratch folder and capture of the C runtime's stdout.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace tessamere::test {

// A fresh folder under the temporary folder, removed with its files when the
// object goes.
class ScratchFolder {
public:
    ScratchFolder();
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;
    ~ScratchFolder();
    std::string File(const std::string &name) const { return path_ + "\\" + name; }
    const std::string &Path() const { return path_; }

private:
    std::string path_;
};

// How many files (not folders) in `folder` have names matching `pattern`.
std::size_t FilesIn(const std::string &folder, const char *pattern = "*");

// Removes the files in `folder` whose names match `pattern`.
void RemoveFiles(const std::string &folder, const char *pattern);

// The user's temporary folder, where the single-item write makes the copy
// that the system's writer writes, and the pattern of the copies' names.
std::string TemporaryFolder();

// A scratch folder made this process's temporary folder (and its children's),
// so that the copies of its writes lie apart from those of other tests.
class OwnTemporaryFolder {
public:
    OwnTemporaryFolder();
    const std::string &Path() const { return folder_.Path(); }

private:
    ScratchFolder folder_;
};
constexpr const char *kCopyPattern = ".tessamere.ini.*.tmp";

// Runs `body` with the C runtime's file descriptor 1 sent to a file, in text
// mode as a console's is, and returns what reached it with each CR LF turned
// back into the line feed that was written. `textMode` is cleared when a line
// feed arrived without its CR.
std::string CaptureEcho(const std::function<void()> &body, bool &textMode);

} // namespace tessamere::test
