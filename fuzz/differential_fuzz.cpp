// The line scanner, splitting, key matching and value storing, and both
// readers' stored values and echo, against the reference reader. The options
// byte picks the block size, how much each read hands out, down to one byte,
// so that lines cross blocks at every place, and the scanner's search.
#include "../tests/support/reference_comparison.h"
#include "fuzz_input.h"

#include <cstddef>
#include <cstdint>

using namespace tessamere;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static constexpr std::size_t kBlocks[] = {1,  2,  3,  4,    5,    7,    8,    13,
                                              16, 31, 64, 1023, 1024, 1025, 1031, 4096};
    fuzz::Input input = fuzz::ParseInput(data, size);
    std::size_t block = kBlocks[input.options % 16];
    std::size_t reads = (input.options / 16) % 4 == 0   ? 1
                        : (input.options / 16) % 4 == 1 ? 3
                                                        : block;
    std::vector<test::reference::Request> requests;
    for (const fuzz::Record &record : input.records)
        requests.push_back({record.key, record.type});
    // Wide falls back to Vector where the CPU lacks AVX2.
    LineSearch search = input.options & 0x40   ? LineSearch::Portable
                        : input.options & 0x80 ? LineSearch::Wide
                                               : LineSearch::Vector;
    fuzz::Require(test::CompareScan(input.file, block, reads, requests, search));
    fuzz::Require(test::CompareReaders(input.file, fuzz::SettingsPath(), requests,
                                       static_cast<std::int32_t>(requests.size())));
    return 0;
}
