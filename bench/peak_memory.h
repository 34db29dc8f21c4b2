// Peak resident memory of one call, measured in a fresh process so that
// nothing of the benchmark's own memory counts.
#pragma once

#include <string>

namespace bench {

// The modes of tessamere_peak_call: the floor's scan and the four exports.
enum class Subject { Floor, ReadItem, ReadItems, WriteItem, WriteItems };

const char *SubjectName(Subject subject);

// How far one call on `path` raises the peak resident memory, in KiB, above
// what the process held just before it; -1 when it cannot be measured.
long PeakGrowthKib(Subject subject, const std::string &path);

} // namespace bench
