// The echo's writer: a call's lines to standard output, straight to its
// descriptor where the stdio stream holds no text (pwritev2 or write), the
// stream kept for a run of lines, and no write killing the host with a
// signal: SIGPIPE when the pipe's reader has gone, SIGXFSZ when standard
// output is a file that has reached the file-size limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#if !defined(_WIN32)
#include <sys/types.h>
#endif

namespace tessamere {

// Lines in one text, each ending in its line feed: one after another, or
// with `gaps`, each that many bytes of the text after the one before it (the
// first after the text's start).
struct EchoLines {
    const char *text;
    const std::uint16_t *sizes; // of each line, its line feed included
    std::size_t count;
    const std::uint16_t *gaps = nullptr;

    std::size_t GapBefore(std::size_t line) const { return gaps ? gaps[line] : 0; }
    // From the line at `offset` of the text to the next, if any.
    void Pass(std::size_t &line, std::size_t &offset) const {
        offset += sizes[line++];
        if (line < count) offset += GapBefore(line);
    }
};

// What the writer keeps over a call's lines, on the platform that has any.
#if defined(_WIN32)
struct EchoWriterState {};
#else
struct EchoWriterState {
    // Room for the thread's own signal mask (a sigset_t) while held.
    static constexpr std::size_t kMaskBytes = 128;

    unsigned char savedMask[kMaskBytes];

    int directLines = 0; // lines written by the flagged write so far
    bool held = false;
    bool streamKept = false;  // the stream's lock is the writer's until it ends
    bool streamEmpty = false; // kept, and seen to hold nothing since the last Hold
    int fd = -1;              // the stream's descriptor, when streamEmpty
    bool limitChecked = false;
    bool limited = false;    // a file-size limit is set: SIGXFSZ is held too
    bool brokenPipe = false; // a write failed on a pipe without a reader
};
#endif

// Lives over the writes of one call. A whole line goes out by itself when the
// stdio stream holds no text: for the first lines of a call in one write
// that raises no SIGPIPE where the system has one, then in plain writes.
// Around plain writes and writes through the stdio stream, and around the
// first lines too while a file-size limit is set, SIGPIPE and SIGXFSZ are
// kept from the calling thread, and when the writer ends a signal that those
// writes raised is taken and the thread's own signal mask comes back. Where a
// write raises no signal, the writer only hands lines to the stream.
class EchoWriter {
public:
    EchoWriter() = default;
    EchoWriter(const EchoWriter &) = delete;
    EchoWriter &operator=(const EchoWriter &) = delete;
    ~EchoWriter();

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
    // Writes the lines of `lines` from the one at `line` (which starts at
    // `offset` of the text, its gap passed) in order, each as WriteLine
    // would and in a write of its own, in one loop while each goes out whole.
    // Returns Written with `line` at the count when all did; otherwise how
    // the line that did not ended, with `line` and `offset` at it.
    Direct WriteLines(const EchoLines &lines, std::size_t &line, std::size_t &offset);

    // Keeps SIGPIPE and SIGXFSZ from the thread until the writer ends; called
    // before each write through the stream, so that the next line looks at
    // what the stream holds again.
    void Hold();
    // Keeps the stdio stream to this writer's lines until the writer ends, so
    // that a run of lines takes the stream's lock once; other threads' text
    // waits meanwhile. Once is enough.
    void KeepStream();
    // Told after a write or flush through the stream failed, with errno as
    // the failure left it.
    void NoteFailure();

private:
#if !defined(_WIN32)
    // Whether the next line goes out in a plain write with nothing to look
    // at first: the call's flagged lines are out, the mask is held and the
    // stream is kept and holds nothing.
    bool Unlooked() const;
    // What follows a plain write of `line` that gave `put`, short of the
    // whole line: the rest written as any line, or the failure noted.
    Direct Continue(std::string_view line, ssize_t put);
    // WriteLine where the stream and the mask are to be looked at first.
    Direct LookAndWrite(std::string_view line);
    // Writes the line from `done` on to the stream's descriptor, by the
    // flagged write when `flagged`.
    Direct Put(std::string_view line, bool flagged, std::size_t done);
    // The signal side of Hold, for the writer's own writes.
    void Mask();
    // Whether a file-size limit is set, which makes a write to a file raise
    // SIGXFSZ at the limit; looked at once.
    bool FileSizeLimited();
#endif

    EchoWriterState state_;
};

} // namespace tessamere
