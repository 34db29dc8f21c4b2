// Both readers on arbitrary file bytes, keys and type codes: no crash, no
// store outside what the type allows, the file never changed, and record 0 of
// a batch read stores what the single-item read stores for its key.
#include "../tests/support/reference_reader.h"
#include "../tests/support/scratch.h"
#include "fuzz_input.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace tessamere;
namespace reference = tessamere::test::reference;

namespace {

constexpr unsigned char kCanary = 0x5A;
constexpr std::size_t kStorage = IniLineCapacity + 64;
constexpr std::size_t kLargeFile = 70 * 1024; // more than one read block

using Storage = std::vector<unsigned char>;

// The bytes a store of `type` may touch, judged from what it left.
std::size_t Touched(const Storage &storage, IniValueType type) {
    switch (type) {
    case IniBool:
        return 1;
    case IniInt:
        return 4;
    case IniString: {
        const void *nul = std::memchr(storage.data(), '\0', IniLineCapacity);
        return nul ? static_cast<const unsigned char *>(nul) - storage.data() + 1 : kStorage;
    }
    default:
        return 0;
    }
}

bool Untouched(const Storage &storage) {
    for (unsigned char byte : storage)
        if (byte != kCanary) return false;
    return true;
}

// A store leaves every byte past what its type allows as it was; a string
// store holds at most 1023 characters and its zero.
bool StoredWithinBounds(const Storage &storage, IniValueType type) {
    if (Untouched(storage)) return true;
    std::size_t touched = Touched(storage, type);
    if (touched > IniLineCapacity) return false;
    for (std::size_t i = touched; i < storage.size(); ++i)
        if (storage[i] != kCanary) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::Input input = fuzz::ParseInput(data, size);
    if (input.options & 1)
        while (!input.file.empty() && input.file.size() < kLargeFile)
            input.file += input.file;
    const std::string &path = fuzz::SettingsPath();
    test::WriteBytes(path, input.file);

    std::vector<Storage> single;
    for (const fuzz::Record &record : input.records) {
        Storage storage(kStorage, kCanary);
        IniResult result = IniBadArgument;
        std::string echo = test::CaptureStdout([&] {
            result = ReadIniItemData(path.c_str(), record.key.c_str(), storage.data(), record.type);
        });
        fuzz::Require(result == IniOk, "ReadIniItemData result " + std::to_string(result));
        fuzz::Require(StoredWithinBounds(storage, record.type),
                      "ReadIniItemData stored out of bounds");
        bool stored = !Untouched(storage);
        std::string bytes(storage.begin(), storage.begin() + Touched(storage, record.type));
        fuzz::Require(echo == (stored ? reference::EchoOf(record.type, bytes) : ""),
                      "ReadIniItemData echo differs from what it stored");
        single.push_back(storage);
    }

    if (!input.records.empty()) {
        bool negative = input.options & 2;
        auto count = negative ? -1 : static_cast<std::int32_t>(input.records.size());
        std::vector<Storage> batch(input.records.size(), Storage(kStorage, kCanary));
        std::vector<IniItem> items;
        for (std::size_t i = 0; i < input.records.size(); ++i)
            items.push_back({input.records[i].key.c_str(), batch[i].data(), input.records[i].type});
        IniResult result = IniBadArgument;
        std::string echo =
            test::CaptureStdout([&] { result = ReadIniData(path.c_str(), items.data(), count); });
        fuzz::Require(result == IniOk, "ReadIniData result " + std::to_string(result));
        for (std::size_t i = 0; i < batch.size(); ++i) {
            fuzz::Require(StoredWithinBounds(batch[i], items[i].type),
                          "ReadIniData stored out of bounds");
            fuzz::Require(!negative || Untouched(batch[i]),
                          "ReadIniData stored with a negative count");
        }
        fuzz::Require(!negative || echo.empty(), "ReadIniData echoed with a negative count");
        fuzz::Require(negative || batch[0] == single[0],
                      "record 0 of ReadIniData differs from ReadIniItemData");
    }
    fuzz::Require(test::ReadBytes(path) == input.file, "a reader changed the file");
    return 0;
}
