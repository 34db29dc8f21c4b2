// How cost grows with the file: every export, its floor and the peers timed
// on files from 4 KiB up, and the peak memory of the readers and writers;
// written as data files for bench/plots.gp.
#pragma once

#include "support/host_library.h"

#include <cstdint>
#include <string>

namespace bench {

// Measures at 4 KiB, 16 KiB, ... up to `top` bytes, with the generated files
// in `folder`, and writes read-item.dat, read-batch.dat, write-item.dat,
// write-all.dat and memory.dat into `data`.
void Plot(const tessamere::test::HostLibrary &library, const std::string &folder, std::uint64_t top,
          const std::string &data);

// The typical call against the number of lines before its key, 1 to 10,000
// (the header counted), beside its floors; writes typical-lines.dat into
// `data`, with the generated files in `folder`.
void PlotLines(const tessamere::test::HostLibrary &library, const std::string &folder,
               const std::string &data);

} // namespace bench
