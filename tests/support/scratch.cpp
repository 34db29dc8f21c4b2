/*
 * Gives tests a private folder, whole-file reads and writes, and capture of what code prints.
 * Capture swaps descriptor 1 for a temporary file while the body runs, then reads that file back.
 */
#include "scratch.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace tessamere::test {

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tessamere-XXXXXX").string();
    // mkdtemp replaces the X's in place, so `pattern` then holds the real path.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    // Make every folder writable again so that nothing a test locked is left behind.
    for (auto &entry : std::filesystem::recursive_directory_iterator(path_, ignored))
        if (entry.is_directory(ignored)) chmod(entry.path().c_str(), 0700);
    // The loop above visits only what lies inside the folder, not the folder itself.
    chmod(path_.c_str(), 0700);
    std::filesystem::remove_all(path_, ignored);
}

void WriteBytes(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadBytes(const std::string &path, bool *missing) {
    std::ifstream in(path, std::ios::binary);
    if (missing) *missing = !in;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Exists(const std::string &path) {
    struct stat info;
    // Does not follow links, so a dangling link counts as existing.
    return lstat(path.c_str(), &info) == 0;
}

std::string CaptureStdout(const std::function<void()> &body) {
    // Text buffered earlier must leave now, or it would land in the capture.
    std::fflush(stdout);
    char name[] = "/tmp/tessamere-echo-XXXXXX";
    int sink = mkstemp(name);
    // The nameless file lives until its descriptors close.
    unlink(name);
    int saved = dup(1);
    dup2(sink, 1);
    body();
    // Flushed before descriptor 1 is restored, or buffered output would miss the file.
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::string text;
    char chunk[4096];
    lseek(sink, 0, SEEK_SET);
    for (ssize_t got; (got = read(sink, chunk, sizeof chunk)) > 0;)
        text.append(chunk, got);
    close(sink);
    return text;
}

} // namespace tessamere::test
