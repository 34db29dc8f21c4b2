// WriteIniData of arbitrary records over an arbitrary (or missing) file: the
// exact bytes and echo, a refusal that leaves the file alone, no temporary
// file left, and both readers giving back what was written. The options byte
// also picks texts that end at a page's end before an unreadable page (bit
// 1), another program's file put in place at the writer's first write, so
// that the write starts over (bit 2), or else a second link, so that the file
// is rewritten in place (bit 3), and records before the fuzzed ones that
// fill the text's first block to 1 to 901 bytes short of 1 MiB (bits 4 and
// 5 both, rarely, as such a run is slower; the bytes short picked by bits 6
// and 7).
#include "../tests/support/reference_comparison.h"
#include "../tests/support/scratch.h"
#include "fuzz_input.h"
#include "platform/os_calls.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/mman.h>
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

// Texts each ending, with its zero, where an unreadable page starts: slots of
// two readable pages and an unreadable one, one a text.
class PageEnds {
public:
    static constexpr std::size_t kSlots = 128;

    PageEnds() : page_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))) {
        void *map = mmap(nullptr, kSlots * 3 * page_, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED) return;
        memory_ = static_cast<char *>(map);
        for (std::size_t slot = 0; slot < kSlots; ++slot)
            if (mprotect(memory_ + (3 * slot + 2) * page_, page_, PROT_NONE) != 0)
                memory_ = nullptr;
    }
    // `text` and its zero at slot `slot`'s end, or null where it does not fit.
    char *Put(std::size_t slot, const std::string &text) {
        if (!memory_ || slot >= kSlots || text.size() >= 2 * page_) return nullptr;
        char *at = memory_ + (3 * slot + 2) * page_ - text.size() - 1;
        std::memcpy(at, text.c_str(), text.size() + 1);
        return at;
    }

private:
    std::size_t page_;
    char *memory_ = nullptr;
};

// A line of the filler: the key "F" and `size` bytes in all, its line end
// included (6 to 1025).
const char *FillerText(std::size_t size) {
    static std::vector<std::string> texts(1020);
    std::string &text = texts[size - 6];
    if (text.empty()) text.assign(size - 6, 'f');
    return text.c_str();
}

// The filler's records, so that the header and their lines take `size` bytes.
std::vector<IniItem> Filler(std::size_t size) {
    std::vector<IniItem> items;
    for (std::size_t left = size - 16; left > 0;) {
        const std::size_t line = left <= 1025 ? left : left - 1025 < 6 ? left - 600 : 1025;
        items.push_back({"F", const_cast<char *>(FillerText(line)), IniString});
        left -= line;
    }
    return items;
}

// At bit 2: another program's file takes the settings file's name at the
// writer's first write of its new file.
bool gReplaceAtWrite = false;

ssize_t ReplacingWrite(int fd, const void *bytes, size_t size) {
    if (gReplaceAtWrite && fd != STDOUT_FILENO) {
        gReplaceAtWrite = false;
        const std::string other = fuzz::ScratchFolder() + "/other.tmp";
        test::WriteBytes(other, "[System Setup]\r\nTheirs = 1\r\n");
        std::rename(other.c_str(), fuzz::SettingsPath().c_str());
    }
    return kSystemOsCalls.write(fd, bytes, size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::Input input = fuzz::ParseInput(data, size);
    const std::string &path = fuzz::SettingsPath();
    const std::string link = fuzz::ScratchFolder() + "/link.ini";
    unlink(path.c_str());
    unlink(link.c_str());
    bool existed = !(input.options & 1);
    if (existed) test::WriteBytes(path, input.file);
    if (input.records.empty()) return 0;
    const bool pageEnds = input.options & 2;
    const bool replace = input.options & 4;
    // Not with bit 2: a file put in place while the file is rewritten in
    // place, past the commit's last look at it, takes the name from it.
    const bool linked = existed && !replace && (input.options & 8);
    const bool filled = (input.options & 0x30) == 0x30;
    if (linked) ::link(path.c_str(), link.c_str());

    std::vector<IniItem> items =
        filled ? Filler((1u << 20) - 1 - 300 * (input.options >> 6)) : std::vector<IniItem>{};
    std::string want = "[System Setup]\r\n", echo;
    for (const IniItem &item : items) {
        want += std::string("F = ") + static_cast<const char *>(item.value) + "\r\n";
        echo += static_cast<const char *>(item.value) + std::string("\n");
    }
    static PageEnds ends;
    std::vector<std::string> storage;
    for (const fuzz::Record &record : input.records)
        storage.push_back(fuzz::ValueStorage(record));
    for (std::size_t i = 0; i < input.records.size(); ++i) {
        const char *key = pageEnds ? ends.Put(2 * i, input.records[i].key) : nullptr;
        void *value = pageEnds && input.records[i].type == IniString
                          ? ends.Put(2 * i + 1, storage[i].c_str())
                          : nullptr;
        items.push_back({key ? key : input.records[i].key.c_str(),
                         value ? value : storage[i].data(), input.records[i].type});
    }

    // What the file and the echo must be, and whether a line is too long.
    bool tooLong = false;
    for (std::size_t i = 0; i < input.records.size(); ++i) {
        if (!fuzz::Listed(input.records[i].type)) continue;
        std::string value = fuzz::ValueText(input.records[i].type, storage[i]);
        tooLong = tooLong || input.records[i].key.size() + 3 + value.size() > 1023;
        want += WithCrLf(input.records[i].key + " = " + value) + "\r\n";
        echo += reference::EchoOf(input.records[i].type, storage[i]);
    }

    IniResult result = IniBadArgument;
    auto count = static_cast<std::int32_t>(items.size());
    gReplaceAtWrite = replace;
    gOsCalls.write = ReplacingWrite;
    std::string gotEcho =
        test::CaptureStdout([&] { result = WriteIniData(path.c_str(), items.data(), count); });
    gOsCalls.write = kSystemOsCalls.write;
    const bool replaced = replace && !gReplaceAtWrite;
    gReplaceAtWrite = false;
    fuzz::Require(fuzz::StrayFiles() ==
                      (linked ? std::vector<std::string>{"link.ini"} : std::vector<std::string>{}),
                  "a temporary file was left");
    bool missing = false;
    std::string got = test::ReadBytes(path, &missing);
    if (linked)
        fuzz::Require(test::ReadBytes(link) == (replaced || tooLong ? input.file : got),
                      "the second link does not hold the file's content");
    if (tooLong) {
        fuzz::Require(result == IniBadArgument, "an over-long line was not refused");
        fuzz::Require(!replaced, "a refused write wrote");
        fuzz::Require(gotEcho.empty(), "a refused write echoed");
        fuzz::Require(missing == !existed && (!existed || got == input.file),
                      "a refused write changed the file");
        return 0;
    }
    fuzz::Require(!replace || replaced, "the write wrote no new file");
    fuzz::Require(result == IniOk, "WriteIniData result " + std::to_string(result));
    fuzz::Require(got == want, "the file is not the header and one line per record");
    fuzz::Require(gotEcho == echo, "the echo is not one value per record");
    // The readers over a file of 1 MiB would slow the run: the bytes are checked.
    if (filled) return 0;

    // Both readers agree with the reference on what was written, and a record
    // whose line no earlier line can shadow reads back as the rules say.
    std::vector<reference::Request> requests, clean;
    std::vector<std::string> cleanWant;
    bool shadowing = false; // an earlier record added lines of its own or ended the file
    std::vector<std::string> earlierKeys;
    for (std::size_t i = 0; i < input.records.size(); ++i) {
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
