// Keeps a write to standard output from killing the host with a signal:
// SIGPIPE when the pipe's reader has gone, SIGXFSZ when standard output is a
// file that has reached the file-size limit.
#pragma once

#include <cstddef>
#include <string_view>

namespace tessamere {

// Held over the writes of one call. A whole line goes out by itself when the
// stdio stream holds no text: for the first lines of a call in one write
// that raises no SIGPIPE where the system has one, then in plain writes.
// Around plain writes and writes through the stdio stream, and around the
// first lines too while a file-size limit is set, SIGPIPE and SIGXFSZ are
// kept from the calling thread, and when the guard ends a signal that those
// writes raised is taken and the thread's own signal mask comes back. Where a
// write raises no signal, the guard does nothing.
class StdoutGuard {
public:
    StdoutGuard() = default;
    StdoutGuard(const StdoutGuard &) = delete;
    StdoutGuard &operator=(const StdoutGuard &) = delete;
    ~StdoutGuard();

    enum class Direct {
        Written,  // the whole line went out
        Failed,   // the write failed; part of the line may be out
        NotTaken, // nothing was written: the line is for the stream
    };
    // Writes `line` to standard output's descriptor when the stdio stream
    // holds no text yet (so that the line keeps its place after the host's
    // own output): for the call's first lines in writes that raise no signal,
    // where the system has them, then in plain writes under the mask. An
    // empty line is written when the stream holds nothing to flush.
    Direct WriteLine(std::string_view line);

    // Keeps SIGPIPE and SIGXFSZ from the thread until the guard ends; called
    // before each write through the stream, so that the next line looks at
    // what the stream holds again.
    void Hold();
    // Keeps the stdio stream to this guard's lines until the guard ends, so
    // that a run of lines takes the stream's lock once; other threads' text
    // waits meanwhile. Once is enough.
    void KeepStream();
    // Told after a write or flush through the stream failed, with errno as
    // the failure left it.
    void NoteFailure();

private:
    // Room for the thread's own signal mask (a sigset_t) while held.
    static constexpr std::size_t kMaskBytes = 128;

    unsigned char savedMask_[kMaskBytes];
    // The signal side of Hold, for the guard's own writes.
    void Mask();
    // Whether a file-size limit is set, which makes a write to a file raise
    // SIGXFSZ at the limit; looked at once.
    bool FileSizeLimited();

    int directLines_ = 0; // lines written by the flagged write so far
    bool held_ = false;
    bool streamKept_ = false;  // the stream's lock is the guard's until it ends
    bool streamEmpty_ = false; // kept, and seen to hold nothing since the last Hold
    int fd_ = -1;              // the stream's descriptor, when streamEmpty_
    bool limitChecked_ = false;
    bool limited_ = false;    // a file-size limit is set: SIGXFSZ is held too
    bool brokenPipe_ = false; // a write failed on a pipe without a reader
};

} // namespace tessamere
