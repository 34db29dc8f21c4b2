// Points the process's standard output at /dev/null, a file or a pipe for the
// life of the object, so that the echo of each comparison goes there.
#pragma once

#include <string>
#include <thread>

namespace bench {

enum class Sink { DevNull, File, Pipe };

const char *SinkName(Sink sink);

class StdoutRedirect {
public:
    // `folder` holds the file of Sink::File. A pipe is drained by a thread of its own.
    StdoutRedirect(Sink sink, const std::string &folder);
    StdoutRedirect(const StdoutRedirect &) = delete;
    StdoutRedirect &operator=(const StdoutRedirect &) = delete;
    ~StdoutRedirect();

    // Empties the file of Sink::File, so that a long run does not fill the disk.
    void Reset();

private:
    std::string file_; // the file of Sink::File, removed at the end
    int saved_ = -1;
    int drainEnd_ = -1;
    std::thread drainer_;
};

} // namespace bench
