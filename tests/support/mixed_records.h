// Records of the three listed types in turn, with keys and strings of many
// sizes, and the file and echo that a whole-file write of them must give.
#pragma once

#include "tessamere.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tessamere::test {

// `count` records, about 140 bytes of file a record, their keys making the
// file about twice the echo's size (with `small`, about 15 bytes a record);
// with `feeds`, some keys and strings hold line feeds.
struct MixedRecords {
    MixedRecords(int count, bool feeds, bool small = false);
    MixedRecords(const MixedRecords &) = delete;
    MixedRecords &operator=(const MixedRecords &) = delete;

    std::vector<std::string> keys, texts;
    std::vector<std::int32_t> numbers;
    std::vector<unsigned char> flags;
    std::vector<IniItem> items;
    std::string file = "[System Setup]\r\n";
    std::string echo;
    std::vector<std::size_t> lineEnds; // where each echo line ends in `echo`

    std::int32_t Count() const { return static_cast<std::int32_t>(items.size()); }
};

} // namespace tessamere::test
