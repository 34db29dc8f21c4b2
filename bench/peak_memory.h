// Peak resident memory of one full scan, measured in a fresh process so that
// nothing of the benchmark's own memory counts.
#pragma once

#include <string>

namespace bench {

// ItemWrite stores the absent key, reading the whole file as a scan does.
enum class Scanner { Floor, SingleRead, BatchRead, ItemWrite };

// The name of the scanner, as tessamere_peak_scan takes it.
const char *ScannerName(Scanner scanner);

// The high-water mark of resident memory, in KiB, of a process that does
// one full scan of `path`, key absent; -1 when it cannot be measured.
long PeakKibOfScan(Scanner scanner, const std::string &path);

} // namespace bench
