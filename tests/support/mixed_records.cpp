/*
 * Fills records that rotate through integer, flag and text, and builds alongside them the echo and
 * the file text that belong to them.
 */
#include "mixed_records.h"

namespace tessamere::test {

MixedRecords::MixedRecords(int count, bool feeds, bool small) {
    const auto size = static_cast<std::size_t>(count);
    // Sized before the loop because items point into these vectors, and later growth would leave
    // the pointers dangling.
    keys.resize(size);
    texts.resize(size);
    numbers.resize(size);
    flags.resize(size);
    for (std::size_t i = 0; i < size; ++i) {
        keys[i] = "Key" + std::to_string(i) + std::string(small ? 0 : 70, 'k') +
                  (feeds && i % 97 == 0 ? "\nBroken" : "");
        std::string value;
        switch (i % 3) {
        case 0:
            numbers[i] = static_cast<std::int32_t>(i) * (i % 2 ? -7919 : 7919);
            items.push_back({keys[i].c_str(), &numbers[i], IniInt});
            value = std::to_string(numbers[i]);
            echo += value + "\n";
            break;
        case 1:
            // Values run from 0 to 4. Only 1 is stored as True, while any nonzero value echoes as
            // 1: record 4 has False in the file and 1 in the echo.
            flags[i] = static_cast<unsigned char>(i % 5);
            items.push_back({keys[i].c_str(), &flags[i], IniBool});
            value = flags[i] == 1 ? "True" : "False";
            echo += flags[i] ? "1\n" : "0\n";
            break;
        default:
            texts[i] = std::string(i % (small ? 5 : 300), static_cast<char>('a' + i % 26)) +
                       (feeds && i % 11 == 0 ? "\nsecond line" : "");
            items.push_back({keys[i].c_str(), texts[i].data(), IniString});
            value = texts[i];
            echo += value + "\n";
            break;
        }
        lineEnds.push_back(echo.size());
        // Line feeds inside a key or text become CR LF too, not just the one that ends the record.
        for (char c : keys[i] + " = " + value + "\n")
            file += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
}

} // namespace tessamere::test
