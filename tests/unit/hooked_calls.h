// Every entry of the OS-call seam routed through one decision, so that a test
// can fail, interrupt or shorten the k-th call of any entry, or act just
// before it (swap a folder entry, plant a file).
#pragma once

#include "os_calls_by_name.h"

#include <cstddef>
#include <functional>

namespace tessamere::test {

enum class Action { Pass, Fail, Shorten };

// Called before each call through the seam with the entry's name. For Fail it
// sets errno; Shorten cuts a read or pread to one byte and halves a write
// or copy_file_range (other entries pass).
using Hook = std::function<Action(const char *entry)>;

// Installs `hook` over every entry while it lives; the entries go back to
// their defaults after.
class HookedCalls {
public:
    explicit HookedCalls(Hook hook);
    ~HookedCalls();
    HookedCalls(const HookedCalls &) = delete;
    HookedCalls &operator=(const HookedCalls &) = delete;

    // The system's own calls, for the hook's use.
    static const OsCalls &Real();
    // Bytes that reads handed to the library since the install.
    static std::size_t Delivered();
};

// Runs `body` in a child process that is killed just before its `k`-th call
// of the seam's entry `entry`; false when the child made no such call and
// ended by itself.
bool KilledBefore(const char *entry, int k, const std::function<void()> &body);

} // namespace tessamere::test
