/*
 * Swaps the standard output descriptor for a sink and puts the saved one back on destruction,
 * which diverts stdio and direct writes alike. Buffered text is flushed before each swap so that
 * it reaches the side it was meant for.
 */
#include "stdout_redirect.h"

#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace bench {

namespace {

// Ends when read returns 0, once the last write end of the pipe is closed.
void Drain(int fd) {
    char buffer[64 * 1024];
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
}

} // namespace

const char *SinkName(Sink sink) {
    switch (sink) {
    case Sink::DevNull:
        return "/dev/null";
    case Sink::File:
        return "file";
    case Sink::Pipe:
        return "pipe";
    }
    return "?";
}

StdoutRedirect::StdoutRedirect(Sink sink, const std::string &folder) {
    std::fflush(stdout);
    int target = -1;
    if (sink == Sink::DevNull) target = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (sink == Sink::File) {
        file_ = folder + "/echo.out";
        target = open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    }
    if (sink == Sink::Pipe) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) == 0) {
            drainEnd_ = ends[0];
            target = ends[1];
            drainer_ = std::thread(Drain, drainEnd_);
        }
    }
    if (target < 0) throw std::runtime_error("cannot open the echo sink");
    saved_ = dup(STDOUT_FILENO);
    dup2(target, STDOUT_FILENO);
    // Leaves standard output as the write end, so that restoring it later ends the pipe.
    close(target);
}

void StdoutRedirect::Reset() {
    if (file_.empty()) return;
    std::fflush(stdout);
    // Without the seek the next write would land at the old offset, behind a gap of zeros.
    if (ftruncate(STDOUT_FILENO, 0) != 0 || lseek(STDOUT_FILENO, 0, SEEK_SET) != 0)
        throw std::runtime_error("cannot empty the echo file");
}

StdoutRedirect::~StdoutRedirect() {
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    // Must follow the dup2 above, which closes the pipe's write end; before it, the join would
    // wait forever.
    if (drainer_.joinable()) drainer_.join();
    if (drainEnd_ >= 0) close(drainEnd_);
    if (!file_.empty()) unlink(file_.c_str());
}

} // namespace bench
