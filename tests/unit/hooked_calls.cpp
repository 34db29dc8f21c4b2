/*
 * Routes the OS-call table through one hook that can let a call pass, fail it or, for some
 * entries, cut its size. Installing saves the default entries, then fills the slots with wrappers
 * that ask the hook first and forward to the saved entry. Table, hook and byte count are globals,
 * so only one installation can be in force at a time.
 */
#include "hooked_calls.h"

#include "../support/child_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>
#include <utility>

namespace tessamere::test {
namespace {

OsCalls gReal;
Hook gHook;
std::size_t gDelivered = 0;

template <auto Entry, typename Call> struct Hooked;
template <auto Entry, typename Result, typename... Arguments>
struct Hooked<Entry, Result (*)(Arguments...)> {
    static Result Call(Arguments... arguments) {
        if (gHook(Name()) == Action::Fail) return static_cast<Result>(-1);
        return (gReal.*Entry)(arguments...);
    }
    // Each Entry has its own instantiation and so its own pointer, which the constructor sets
    // before it installs Call.
    static const char *&Name() {
        static const char *name = nullptr;
        return name;
    }
};

ssize_t HookedRead(int fd, void *buffer, size_t size) {
    Action action = gHook("read");
    if (action == Action::Fail) return -1;
    // Cut to 1, not 0: a read of 0 bytes would look like the end of the file.
    if (action == Action::Shorten && size > 1) size = 1;
    ssize_t got = gReal.read(fd, buffer, size);
    if (got > 0) gDelivered += static_cast<std::size_t>(got);
    return got;
}

ssize_t HookedPread(int fd, void *buffer, size_t size, off_t offset) {
    Action action = gHook("pread");
    if (action == Action::Fail) return -1;
    if (action == Action::Shorten && size > 1) size = 1;
    return gReal.pread(fd, buffer, size, offset);
}

ssize_t HookedCopyFileRange(int in, off_t *inOffset, int out, off_t *outOffset, size_t size,
                            unsigned flags) {
    Action action = gHook("copy_file_range");
    if (action == Action::Fail) return -1;
    if (action == Action::Shorten && size > 1) size /= 2;
    return gReal.copy_file_range(in, inOffset, out, outOffset, size, flags);
}

ssize_t HookedWrite(int fd, const void *buffer, size_t size) {
    Action action = gHook("write");
    if (action == Action::Fail) return -1;
    // 7 bytes become 3, and 1 stays 1, so a caller that loops over short writes still advances.
    if (action == Action::Shorten && size > 1) size /= 2;
    return gReal.write(fd, buffer, size);
}

// A failing close has still let the descriptor go, as on Linux.
int HookedClose(int fd) {
    Action action = gHook("close");
    // Taken after the hook has set it, since the real close may change errno.
    int saved = errno;
    int result = gReal.close(fd);
    if (action != Action::Fail) return result;
    errno = saved;
    return -1;
}

} // namespace

HookedCalls::HookedCalls(Hook hook) {
    // Defaults first, or gReal could save a wrapper that then calls itself.
    ResetOsCalls();
    gReal = gOsCalls;
    gHook = std::move(hook);
    gDelivered = 0;
#define TESSAMERE_HOOK(name, result, parameters)                                                   \
    Hooked<&OsCalls::name, decltype(gOsCalls.name)>::Name() = #name;                               \
    gOsCalls.name = &Hooked<&OsCalls::name, decltype(gOsCalls.name)>::Call;
    // Must run before the five assignments below, which replace generic wrappers that ignore
    // Shorten.
    TESSAMERE_OS_CALLS(TESSAMERE_HOOK)
#undef TESSAMERE_HOOK
    gOsCalls.read = HookedRead;
    gOsCalls.write = HookedWrite;
    gOsCalls.pread = HookedPread;
    gOsCalls.copy_file_range = HookedCopyFileRange;
    gOsCalls.close = HookedClose;
}

HookedCalls::~HookedCalls() {
    // Comes before the hook is emptied: a wrapper calling an empty std::function would throw.
    ResetOsCalls();
    gHook = nullptr;
}

const OsCalls &HookedCalls::Real() {
    return gReal;
}

std::size_t HookedCalls::Delivered() {
    return gDelivered;
}

bool KilledBefore(const char *entry, int k, const std::function<void()> &body) {
    const ChildOutcome outcome = RunInChild([&] {
        int count = 0;
        HookedCalls hooked([&](const char *name) {
            // The signal strikes inside the hook, so with k = 2 the first call is made and the
            // second is not.
            if (std::strcmp(name, entry) == 0 && ++count == k) raise(SIGKILL);
            return Action::Pass;
        });
        body();
        return 0;
    });
    return !outcome.exited;
}

} // namespace tessamere::test
