/*
 * Turns a fuzzer's raw bytes into records and file contents, works out the value text a write
 * should produce, and ends the process on a broken rule. ParseInput cuts the input and passes each
 * piece to ParseRecord; ValueStorage then makes the bytes a writer is given, and ValueText derives
 * the text from those bytes. The scratch folder and path are created on first use and kept for the
 * process, so a settings file outlives a run unless it is removed.
 */
#include "fuzz_input.h"

#include "../tests/support/scratch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace tessamere::fuzz {

namespace {

constexpr std::size_t kMostRecords = 64;
constexpr IniValueType kTypes[] = {IniBool, IniInt, IniString, IniBool, IniInt, IniString, 3, -1};

Record ParseRecord(const std::string &text) {
    Record record;
    if (text.empty()) return record;
    auto pick = static_cast<std::uint8_t>(text[0]);
    // 0xFF is tested first, as the table would give it -1 (255 % 8 = 7).
    record.type = pick == 0xFF ? INT32_MIN : kTypes[pick % 8];
    std::string rest = text.substr(1);
    std::size_t split = rest.find('\x1E');
    record.key = rest.substr(0, split);
    if (split != std::string::npos) record.value = rest.substr(split + 1);
    return record;
}

} // namespace

Input ParseInput(const std::uint8_t *data, std::size_t size) {
    Input input;
    if (size == 0) return input;
    input.options = data[0];
    std::string rest(reinterpret_cast<const char *>(data + 1), size - 1);
    std::size_t nul = rest.find('\0');
    std::string records = rest.substr(0, nul);
    if (nul != std::string::npos) input.file = rest.substr(nul + 1);
    // Empty pieces are skipped, so two separators in a row add no record. Records past the limit
    // are dropped, but the file bytes are already taken.
    for (std::size_t at = 0; at <= records.size() && input.records.size() < kMostRecords;) {
        std::size_t end = records.find('\x1F', at);
        if (end == std::string::npos) end = records.size();
        if (end > at) input.records.push_back(ParseRecord(records.substr(at, end - at)));
        at = end + 1;
    }
    return input;
}

std::string ValueStorage(const Record &record) {
    switch (record.type) {
    case IniBool:
        // The byte itself: 1 is true, every other byte (2 included) false.
        return record.value.empty() ? std::string(1, '\0') : record.value.substr(0, 1);
    case IniInt: {
        // Decimal text gives that number (wrapped); other text its first four bytes.
        std::string bytes = record.value.substr(0, 4);
        // ValueText copies four bytes out, so shorter text is padded with zeros.
        bytes.resize(4, '\0');
        if (!record.value.empty() &&
            record.value.find_first_not_of("-0123456789") == std::string::npos) {
            // Unsigned, so that overflow wraps: "-5" ends as 0 - 5 = 0xFFFFFFFB, which reads back
            // as -5. A later minus is skipped: "1-2" gives 12.
            std::uint32_t number = 0;
            for (char c : record.value)
                if (c != '-') number = number * 10u + static_cast<std::uint32_t>(c - '0');
            if (record.value[0] == '-') number = 0u - number;
            std::memcpy(bytes.data(), &number, sizeof number);
        }
        return bytes;
    }
    default:
        // Unlisted type codes also get zero-terminated text.
        return record.value + '\0';
    }
}

bool Listed(IniValueType type) {
    return type == IniBool || type == IniInt || type == IniString;
}

std::string ValueText(IniValueType type, const std::string &storage) {
    switch (type) {
    case IniBool:
        return storage[0] == 1 ? "True" : "False";
    case IniInt: {
        std::int32_t number;
        std::memcpy(&number, storage.data(), sizeof number);
        return std::to_string(number);
    }
    case IniString:
        return storage.substr(0, storage.find('\0'));
    default:
        return "";
    }
}

const std::string &ScratchFolder() {
    static const test::ScratchDir dir;
    return dir.Path();
}

const std::string &SettingsPath() {
    static const std::string path = ScratchFolder() + "/settings.ini";
    return path;
}

std::vector<std::string> StrayFiles() {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(ScratchFolder()))
        if (entry.path() != SettingsPath()) names.push_back(entry.path().filename().string());
    return names;
}

void Require(const std::vector<std::string> &faults) {
    if (faults.empty()) return;
    // Every fault is printed before the abort, which libFuzzer reports as a crash.
    for (const std::string &fault : faults)
        std::fprintf(stderr, "broken rule: %s\n", fault.c_str());
    std::abort();
}

void Require(bool holds, const std::string &what) {
    if (!holds) Require(std::vector<std::string>{what});
}

} // namespace tessamere::fuzz
