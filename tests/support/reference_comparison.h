// Holds the library against the reference reader on one input: the line
// scanner, splitting, key matching and value storing line by line, and both
// readers' stored values and echo. Shared by the fuzz targets and unit tests.
#pragma once

#include "format/format.h"
#include "format/line_scanner.h"
#include "reference_reader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessamere::test {

// The searches this CPU runs: AVX2 only where it has it.
std::vector<LineSearch> SearchesOfThisCpu();
const char *SearchName(LineSearch search);

// Every difference between the line scanner (blocks of `blockSize` bytes, the
// source handing out at most `readSize` bytes a read, line ends found by
// `search`) plus SplitIniLine, MatchIniKey and ParseIniValue, and the
// reference; and between the readers' key search on that scanner (each
// request from the top, and all in turn with a rewind where one is not met)
// and the reference's. None when they agree.
std::vector<std::string> CompareScan(std::string_view file, std::size_t blockSize,
                                     std::size_t readSize,
                                     const std::vector<reference::Request> &requests,
                                     LineSearch search = LineSearch::Vector);

// Every difference between ReadIniItemData (for each request) and ReadIniData
// (all requests, `count` records) on a file at `path` holding `file`, and the
// reference: results, every byte of the storage, and the echo.
std::vector<std::string> CompareReaders(std::string_view file, const std::string &path,
                                        const std::vector<reference::Request> &requests,
                                        std::int32_t count);

} // namespace tessamere::test
