// Windows test helpers: a scratch folder and capture of the C runtime's stdout.
#pragma once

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

// Runs `body` with the C runtime's file descriptor 1 sent to a file, in text
// mode as a console's is, and returns what reached it with each CR LF turned
// back into the line feed that was written. `textMode` is cleared when a line
// feed arrived without its CR.
std::string CaptureEcho(const std::function<void()> &body, bool &textMode);

} // namespace tessamere::test
