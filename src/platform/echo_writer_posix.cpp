#include "echo_writer.h"

#include "held_signals.h"
#include "os_calls.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <stdio_ext.h>
#include <sys/resource.h>

namespace tessamere {

namespace {

// pwritev2's "raise no SIGPIPE" flag (RWF_NOSIGNAL, Linux 6.18 on), which
// older system headers lack.
constexpr int kNoSignal = 0x00000100;

// Set once the system has refused the flag, or a sandbox the call: plain
// writes under the mask then carry every line for the rest of the library's
// life.
std::atomic<bool> gNoSignalRefused{false};

// The lines of one call that go out by the flagged write before the rest go
// by plain writes under the mask. The flagged write costs about 0.1 us a line
// more than write(2), the mask pair about 1.3 us once: a call that writes
// many lines pays the pair once, and one that writes few never pays more
// than about twice the cheaper way. Either write is cheaper than the
// stream's write and flush of the same line.
constexpr int kDirectLines = 16;

// Holds the stdio lock of stdout unless it is held already, also when a
// cancel unwinds the thread.
class StreamLock {
public:
    explicit StreamLock(bool held) : take_(!held) {
        if (take_) flockfile(stdout);
    }
    ~StreamLock() {
        if (take_) funlockfile(stdout);
    }
    StreamLock(const StreamLock &) = delete;
    StreamLock &operator=(const StreamLock &) = delete;

private:
    bool take_;
};

} // namespace

bool EchoWriter::Unlooked() const {
    return state_.held && state_.streamEmpty && state_.directLines >= kDirectLines;
}

// Most lines of a long call go out past its flagged ones, under the mask, the
// stream kept and seen to hold nothing: one plain write with nothing to look
// at first, made before any other call, so that the line returns from the
// system through as few calls as may be (a return the system's own calls
// have left unpredicted).
EchoWriter::Direct EchoWriter::WriteLine(std::string_view line) {
    if (!Unlooked() || line.empty()) return LookAndWrite(line);
    const ssize_t put = gOsCalls.write(state_.fd, line.data(), line.size());
    if (put == static_cast<ssize_t>(line.size())) return Direct::Written;
    return Continue(line, put);
}

// A run of lines returns from each write into a loop of a few instructions,
// never through the echo's calls: nothing that the look would see changes
// while each line goes out whole.
EchoWriter::Direct EchoWriter::WriteLines(const EchoLines &lines, std::size_t &line,
                                          std::size_t &offset) {
    while (line < lines.count) {
        std::string_view text(lines.text + offset, lines.sizes[line]);
        Direct direct;
        if (Unlooked()) {
            const int fd = state_.fd;
            const std::uint16_t *const sizes = lines.sizes;
            const std::uint16_t *const gaps = lines.gaps;
            const char *at = text.data();
            std::size_t next = line;
            ssize_t put;
            while ((put = gOsCalls.write(fd, at, sizes[next])) == sizes[next]) {
                at += sizes[next];
                if (++next == lines.count) break;
                if (gaps) at += gaps[next];
            }
            offset = static_cast<std::size_t>(at - lines.text);
            line = next;
            if (next == lines.count) return Direct::Written;
            text = {at, sizes[next]};
            direct = Continue(text, put);
        } else {
            direct = LookAndWrite(text);
        }
        if (direct != Direct::Written) return direct;
        lines.Pass(line, offset);
    }
    return Direct::Written;
}

EchoWriter::Direct EchoWriter::Continue(std::string_view line, ssize_t put) {
    // Part of the line, or interrupted: the rest as any line.
    if (put > 0 || (put < 0 && errno == EINTR))
        return Put(line, false, put > 0 ? static_cast<std::size_t>(put) : 0);
    NoteFailure();
    return Direct::Failed;
}

EchoWriter::Direct EchoWriter::LookAndWrite(std::string_view line) {
    const bool flagged =
        !gNoSignalRefused.load(std::memory_order_relaxed) && state_.directLines < kDirectLines;
    // No write flag keeps SIGXFSZ back, so while a file-size limit is set the
    // mask does; without one, a flagged line costs one call.
    if (!flagged || FileSizeLimited()) Mask();
    // Under the stream's lock, so that no other thread's text gets into the
    // buffer between the look and the write.
    StreamLock lock(state_.streamKept);
    // While the stream is kept, it holds nothing until the echo hands it text.
    if (!state_.streamEmpty) {
        state_.fd = fileno(stdout);
        if (state_.fd < 0 || __fpending(stdout) != 0) return Direct::NotTaken;
        state_.streamEmpty = state_.streamKept;
    }
    return Put(line, flagged, 0);
}

EchoWriter::Direct EchoWriter::Put(std::string_view line, bool flagged, std::size_t done) {
    const int fd = state_.fd;
    while (done < line.size()) {
        ssize_t put;
        if (flagged) {
            iovec piece = {const_cast<char *>(line.data() + done), line.size() - done};
            // Offset -1: at the descriptor's position, as write(2) does.
            put = gOsCalls.pwritev2(fd, &piece, 1, -1, kNoSignal);
        } else {
            put = gOsCalls.write(fd, line.data() + done, line.size() - done);
        }
        if (put > 0) {
            done += static_cast<std::size_t>(put);
        } else if (put < 0 && errno == EINTR) {
            continue;
        } else if (flagged && put < 0 && done == 0 &&
                   (errno == EOPNOTSUPP || errno == EINVAL || errno == ENOSYS || errno == EPERM)) {
            gNoSignalRefused.store(true, std::memory_order_relaxed);
            flagged = false;
            Mask();
        } else {
            // A signal that a plain write raised is taken when the guard ends.
            if (!flagged) NoteFailure();
            return Direct::Failed;
        }
    }
    if (flagged) ++state_.directLines;
    return Direct::Written;
}

// Only the limit is looked at, not what standard output is: a limit is rare,
// and either look costs a call. Once a call, as the limit rarely changes.
bool EchoWriter::FileSizeLimited() {
    if (!state_.limitChecked) {
        rlimit limit;
        state_.limited =
            gOsCalls.getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur != RLIM_INFINITY;
        state_.limitChecked = true;
    }
    return state_.limited;
}

void EchoWriter::Hold() {
    state_.streamEmpty = false;
    Mask();
}

void EchoWriter::Mask() {
    static_assert(sizeof(sigset_t) <= EchoWriterState::kMaskBytes,
                  "the saved mask must fit its room");
    if (state_.held) return;
    sigset_t signals = OneSignal(SIGPIPE);
    if (FileSizeLimited()) sigaddset(&signals, SIGXFSZ);
    sigset_t old;
    gOsCalls.pthread_sigmask(SIG_BLOCK, &signals, &old);
    std::memcpy(state_.savedMask, &old, sizeof old);
    state_.held = true;
}

void EchoWriter::KeepStream() {
    if (state_.streamKept) return;
    flockfile(stdout);
    state_.streamKept = true;
}

void EchoWriter::NoteFailure() {
    state_.brokenPipe = state_.brokenPipe || errno == EPIPE;
}

EchoWriter::~EchoWriter() {
    if (state_.streamKept) funlockfile(stdout);
    if (!state_.held) return;
    sigset_t old;
    std::memcpy(&old, state_.savedMask, sizeof old);
    if (state_.brokenPipe) TakePending(SIGPIPE, old);
    // Raised by the echo or by the call's own writes to a file, whose guard
    // finds it blocked already and leaves it to this one.
    if (state_.limited) TakePending(SIGXFSZ, old);
    gOsCalls.pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

} // namespace tessamere
