// Test helpers: a scratch folder, whole-file I/O and standard output capture.
#pragma once

#include <functional>
#include <string>

namespace tessamere::test {

// A fresh folder, removed with everything in it when the object goes.
class ScratchDir {
public:
    ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    ~ScratchDir();
    const std::string &Path() const { return path_; }
    std::string File(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

void WriteBytes(const std::string &path, const std::string &bytes);
// The file's bytes; `missing` is set when it cannot be read.
std::string ReadBytes(const std::string &path, bool *missing = nullptr);
bool Exists(const std::string &path);

// Runs `body` with file descriptor 1 sent to a file and returns what reached it.
std::string CaptureStdout(const std::function<void()> &body);

} // namespace tessamere::test
