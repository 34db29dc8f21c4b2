// The line scanner, splitting, key matching and value storing, the readers'
// key search, and both readers' stored values and echo, against the reference
// reader. The options byte picks the block size, how much each read hands
// out, down to one byte, so that lines cross blocks at every place, and the
// scanner's search. A record's value text asks for a line cut at the capacity
// around its key (AddCutLine).
#include "../tests/support/cut_lines.h"
#include "../tests/support/reference_comparison.h"
#include "fuzz_input.h"

#include <cstddef>
#include <cstdint>

using namespace tessamere;

namespace {

// Stretches the record's key to 1019 to 1024 characters (value byte 0) and
// puts in the file a line whose cut text is that key, holds it or starts like
// it: byte 1 picks a space before it (bit 0), the fill after it (a space, "="
// or a letter), the other letter case (bit 6) and spaces around the key
// asked for (bit 7); byte 2 the class of byte after the cut; bytes 3 and 4
// the line the new one goes before (a line that the end of the file cuts
// goes at the end).
void AddCutLine(fuzz::Record &record, std::string &file) {
    auto byte = [&](std::size_t i) {
        return i < record.value.size() ? static_cast<unsigned char>(record.value[i]) : 0u;
    };
    const std::string seed = record.key.empty() ? "k" : record.key;
    std::string key;
    while (key.size() < 1019 + byte(0) % 6)
        key += seed[key.size() % seed.size()];
    const char fill = " =x"[(byte(1) >> 1) % 3];
    const std::string cut =
        test::CutText(byte(1) & 1 ? " " : "", byte(1) & 0x40 ? test::SwappedCase(key) : key, fill);
    const std::string &after = test::BytesAfterCut()[byte(2) % test::BytesAfterCut().size()];
    std::size_t at = file.size();
    if (!after.empty()) {
        at = (byte(3) | byte(4) << 8) % (file.size() + 1);
        at = at == 0 ? 0 : file.rfind('\n', at - 1) + 1;
    }
    file.insert(at, test::CutLine(cut, after));
    record.key = byte(1) & 0x80 ? "  " + key + " " : key;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static constexpr std::size_t kBlocks[] = {1,  2,  3,  4,    5,    7,    8,    13,
                                              16, 31, 64, 1023, 1024, 1025, 1031, 4096};
    fuzz::Input input = fuzz::ParseInput(data, size);
    std::size_t block = kBlocks[input.options % 16];
    std::size_t reads = (input.options / 16) % 4 == 0   ? 1
                        : (input.options / 16) % 4 == 1 ? 3
                                                        : block;
    std::vector<test::reference::Request> requests;
    for (fuzz::Record &record : input.records) {
        if (!record.value.empty()) AddCutLine(record, input.file);
        requests.push_back({record.key, record.type});
    }
    // Wide falls back to Vector where the CPU lacks AVX2.
    LineSearch search = input.options & 0x40   ? LineSearch::Portable
                        : input.options & 0x80 ? LineSearch::Wide
                                               : LineSearch::Vector;
    fuzz::Require(test::CompareScan(input.file, block, reads, requests, search));
    fuzz::Require(test::CompareReaders(input.file, fuzz::SettingsPath(), requests,
                                       static_cast<std::int32_t>(requests.size())));
    return 0;
}
