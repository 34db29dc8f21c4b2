// WriteIniData of arbitrary records over an arbitrary (or missing) file: the
// exact bytes and echo, a refusal that leaves the file alone, no temporary
// file left, and both readers giving back what was written.
#include "../tests/support/reference_comparison.h"
#include "../tests/support/scratch.h"
#include "fuzz_input.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <unistd.h>

using namespace tessamere;
namespace reference = tessamere::test::reference;

namespace {

std::string WithCrLf(const std::string &text) {
    std::string out;
    for (char c : text)
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

bool Breaks(const std::string &text) {
    return text.find_first_of("\n\x1A") != std::string::npos;
}

// What a read of a cleanly written record must store, by the read-back rules.
std::string ReadBack(const fuzz::Record &record, const std::string &storage) {
    switch (record.type) {
    case IniBool:
        return std::string(1, storage[0] == 1 ? '\1' : '\0');
    case IniInt:
        return storage.substr(0, 4);
    default:
        return reference::Trim(fuzz::ValueText(record.type, storage)) + '\0';
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::Input input = fuzz::ParseInput(data, size);
    const std::string &path = fuzz::SettingsPath();
    unlink(path.c_str());
    bool existed = !(input.options & 1);
    if (existed) test::WriteBytes(path, input.file);
    if (input.records.empty()) return 0;

    std::vector<std::string> storage;
    std::vector<IniItem> items;
    for (const fuzz::Record &record : input.records)
        storage.push_back(fuzz::ValueStorage(record));
    for (std::size_t i = 0; i < input.records.size(); ++i)
        items.push_back({input.records[i].key.c_str(), storage[i].data(), input.records[i].type});

    // What the file and the echo must be, and whether a line is too long.
    std::string want = "[System Setup]\r\n", echo;
    bool tooLong = false;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!fuzz::Listed(items[i].type)) continue;
        std::string value = fuzz::ValueText(input.records[i].type, storage[i]);
        tooLong = tooLong || input.records[i].key.size() + 3 + value.size() > 1023;
        want += WithCrLf(input.records[i].key + " = " + value) + "\r\n";
        echo += reference::EchoOf(input.records[i].type, storage[i]);
    }

    IniResult result = IniBadArgument;
    auto count = static_cast<std::int32_t>(items.size());
    std::string gotEcho =
        test::CaptureStdout([&] { result = WriteIniData(path.c_str(), items.data(), count); });
    fuzz::Require(fuzz::StrayFiles().empty(), "a temporary file was left");
    bool missing = false;
    std::string got = test::ReadBytes(path, &missing);
    if (tooLong) {
        fuzz::Require(result == IniBadArgument, "an over-long line was not refused");
        fuzz::Require(gotEcho.empty(), "a refused write echoed");
        fuzz::Require(missing == !existed && (!existed || got == input.file),
                      "a refused write changed the file");
        return 0;
    }
    fuzz::Require(result == IniOk, "WriteIniData result " + std::to_string(result));
    fuzz::Require(got == want, "the file is not the header and one line per record");
    fuzz::Require(gotEcho == echo, "the echo is not one value per record");

    // Both readers agree with the reference on what was written, and a record
    // whose line no earlier line can shadow reads back as the rules say.
    std::vector<reference::Request> requests, clean;
    std::vector<std::string> cleanWant;
    bool shadowing = false; // an earlier record added lines of its own or ended the file
    std::vector<std::string> earlierKeys;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const fuzz::Record &record = input.records[i];
        requests.push_back({record.key, record.type});
        if (!fuzz::Listed(record.type)) continue;
        std::string value = fuzz::ValueText(record.type, storage[i]);
        std::string keyPart = reference::Split(record.key + " = " + value).key;
        bool shadowed = shadowing || Breaks(record.key) || Breaks(value) ||
                        record.key.find('=') != std::string::npos ||
                        reference::Matches("[System Setup]", record.key);
        for (const std::string &earlier : earlierKeys)
            shadowed = shadowed || reference::Matches(earlier, record.key);
        if (!shadowed) {
            clean.push_back({record.key, record.type});
            cleanWant.push_back(ReadBack(record, storage[i]));
        }
        shadowing = shadowing || Breaks(record.key) || Breaks(value);
        earlierKeys.push_back(keyPart);
    }
    fuzz::Require(test::CompareReaders(got, path, requests, count));

    std::string cleanEcho;
    for (std::size_t i = 0; i < clean.size(); ++i) {
        std::vector<unsigned char> value(IniLineCapacity, 0x5A);
        test::CaptureStdout([&] {
            ReadIniItemData(path.c_str(), clean[i].key.c_str(), value.data(), clean[i].type);
        });
        fuzz::Require(std::memcmp(value.data(), cleanWant[i].data(), cleanWant[i].size()) == 0,
                      "record " + clean[i].key + " does not read back");
        cleanEcho += std::to_string(i) + ": " + clean[i].key + " = " +
                     reference::EchoOf(clean[i].type, cleanWant[i]);
    }
    if (clean.empty()) return 0;
    std::vector<std::vector<unsigned char>> batch(clean.size(),
                                                  std::vector<unsigned char>(IniLineCapacity));
    std::vector<IniItem> cleanItems;
    for (std::size_t i = 0; i < clean.size(); ++i)
        cleanItems.push_back({clean[i].key.c_str(), batch[i].data(), clean[i].type});
    std::string batchEcho = test::CaptureStdout([&] {
        ReadIniData(path.c_str(), cleanItems.data(), static_cast<std::int32_t>(cleanItems.size()));
    });
    fuzz::Require(batchEcho == cleanEcho, "a batch read of the written records in order differs");
    return 0;
}
