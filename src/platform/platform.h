// The echo stream, as the rest of the library sees it.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>

#if !defined(_WIN32)
#include <csignal>
#endif

namespace tessamere {

// The echo of one call on the process's standard output, through the C
// runtime's stdout. On POSIX systems, while the call writes, SIGPIPE is kept
// from the calling thread (a pipe whose reader has gone must not kill the
// host), and one that such a write raised is swallowed when the call ends.
// Once a write or flush fails, all later echo text of the library's life is
// dropped. Unflushed text is gathered in the object and handed to the stream
// in one piece at the next flush or at the call's end.
class Echo {
public:
    Echo() = default;
    Echo(const Echo &) = delete;
    Echo &operator=(const Echo &) = delete;
    ~Echo();

    // Writes the pieces in order, then flushes when `flush`.
    void Write(std::initializer_list<std::string_view> pieces, bool flush);

private:
    void Gather(std::string_view piece);
    // Hands the gathered text to the stream, then flushes it when `flush`.
    void Hand(bool flush);
    void Put(std::string_view text);
    // Drops all later echo text.
    void Fail();

    // The platform's part: made ready before the first write of the call,
    // told when a write or flush failed, and ended with the call.
    void BeforeWrite();
    void AfterFailure();
    void AfterCall();

    bool started_ = false;
    std::size_t gathered_ = 0;
    char text_[2048];
#if !defined(_WIN32)
    bool brokenPipe_ = false;
    sigset_t oldMask_;
#endif
};

} // namespace tessamere
