// The process's resident memory as Linux reports it, for bounds on what a
// call holds.
#pragma once

namespace tessamere::test {

// A field of /proc/self/status ("VmRSS:", "VmHWM:"), in KiB; -1 when it
// cannot be read.
long StatusKib(const char *field);

// Sets the process's peak resident memory (VmHWM) to what it holds now;
// false where the kernel cannot.
bool ResetPeak();

} // namespace tessamere::test
