// Runs test code in a forked child, for what must not touch the test process:
// resource limits, closed or broken standard streams, dropped privileges.
#pragma once

#include <functional>
#include <new>
#include <string>
#include <sys/mman.h>

namespace tessamere::test {

struct ChildOutcome {
    bool exited = false; // ended by _exit, not by a signal
    int status = -1;     // the exit status, or the signal number
};

// Runs `body` in a child process and returns how it ended; `body`'s return
// value is the exit status. The child is killed after `seconds`, so a hang
// fails the test instead of blocking it.
ChildOutcome RunInChild(const std::function<int()> &body, unsigned seconds = 20);

// As RunInChild, with the child's standard output a pipe: what came through
// it, followed by a note of a nonzero exit status; or a note of the signal
// that ended the child.
std::string PipedOutput(const std::function<int()> &body);

// As RunInChild, but the child first drops to the user nobody when this
// process is root (exit status 126 when it cannot). The library is loaded
// beforehand, while still root: the build tree may lie where nobody cannot read.
ChildOutcome RunUnprivileged(const std::function<int()> &body, unsigned seconds = 20);

// A T in memory shared with the children forked while it lives, so that
// what a child notes there reaches the test.
template <typename T> class SharedWithChildren {
public:
    SharedWithChildren()
        : memory_(
              mmap(nullptr, sizeof(T), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0)) {
        if (memory_ == MAP_FAILED) throw std::bad_alloc();
        value_ = new (memory_) T;
    }
    ~SharedWithChildren() {
        value_->~T();
        munmap(memory_, sizeof(T));
    }
    SharedWithChildren(const SharedWithChildren &) = delete;
    SharedWithChildren &operator=(const SharedWithChildren &) = delete;
    T *Get() const { return value_; }

private:
    void *memory_;
    T *value_;
};

} // namespace tessamere::test
