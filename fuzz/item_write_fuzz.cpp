// WriteIniItemData of an arbitrary record over an arbitrary (or missing) file:
// either a refusal that leaves the file byte for byte as it was, or both
// readers read the new value back and the file differs from the old one by
// that one line alone (replaced in place, or inserted, with the section
// header when it was missing). No temporary file is ever left.
#include "../tests/support/reference_comparison.h"
#include "../tests/support/scratch.h"
#include "fuzz_input.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <unistd.h>

using namespace tessamere;
namespace reference = tessamere::test::reference;

namespace {

constexpr std::string_view kHeader = "[System Setup]\r\n";

// The file cut into lines, each with its line end (the last one read may lack
// it), and whatever follows a 0x1A mark as one piece of its own.
std::vector<std::string> Pieces(const std::string &file) {
    std::size_t mark = file.find('\x1A');
    std::string read = file.substr(0, mark);
    std::vector<std::string> pieces;
    for (std::size_t at = 0; at < read.size();) {
        std::size_t feed = read.find('\n', at);
        std::size_t end = feed == std::string::npos ? read.size() : feed + 1;
        pieces.push_back(read.substr(at, end - at));
        at = end;
    }
    if (mark != std::string::npos) pieces.push_back(file.substr(mark));
    return pieces;
}

std::string LineEnd(const std::string &piece) {
    if (piece.size() >= 2 && piece.compare(piece.size() - 2, 2, "\r\n") == 0) return "\r\n";
    if (!piece.empty() && piece.back() == '\n') return "\n";
    return "";
}

// The line text as the readers take it: without its line end, cut at the
// capacity and at a NUL.
std::string Text(const std::string &piece) {
    std::string text = piece.substr(0, piece.size() - LineEnd(piece).size());
    text.resize(std::min<std::size_t>(text.size(), IniLineCapacity - 1));
    return text.substr(0, text.find('\0'));
}

// A line the readers would take for `key`; empty lines are passed over.
bool IsKeyLine(const std::string &piece, const std::string &key) {
    std::string text = Text(piece);
    return !text.empty() && reference::Matches(reference::Split(text).key, key);
}

// What keeps `now` from being `old` with one key line for `key` replaced or
// inserted (and the header before an inserted one when the section was
// missing); none when nothing does.
std::optional<std::string> Differs(const std::vector<std::string> &old,
                                   const std::vector<std::string> &now, const std::string &key,
                                   const std::string &value) {
    std::size_t front = 0;
    while (front < old.size() && front < now.size() && old[front] == now[front])
        ++front;
    std::size_t back = 0;
    while (back + front < old.size() && back + front < now.size() &&
           old[old.size() - 1 - back] == now[now.size() - 1 - back])
        ++back;
    std::vector<std::string> removed(old.begin() + front, old.end() - back);
    std::vector<std::string> added(now.begin() + front, now.end() - back);
    if (removed.empty() && added.empty()) return std::nullopt; // the line was already so
    if (removed.size() > 1) return "more than one line of the old file changed";
    if (added.empty() || added.size() > 2) return "not one line written";
    const std::string &line = added.back();
    if (!IsKeyLine(line, key) || reference::Split(Text(line)).value != reference::Trim(value))
        return "the written line is not the key and its value";
    if (removed.size() == 1) {
        if (added.size() != 1) return "a replacement added a line";
        if (!IsKeyLine(removed[0], key)) return "a line other than the key's was replaced";
        if (!LineEnd(removed[0]).empty() && LineEnd(line) != LineEnd(removed[0]))
            return "a replaced line lost its line end";
        return std::nullopt;
    }
    if (LineEnd(line) != "\r\n") return "an inserted line does not end with CR LF";
    if (added.size() == 2 && added[0] != kHeader) return "an inserted line is not the header";
    return std::nullopt;
}

// As Differs, on whole files; the last line read, when it had no line end,
// may have gained one.
std::optional<std::string> OneLineChanged(const std::string &before, const std::string &after,
                                          const std::string &key, const std::string &value) {
    std::vector<std::string> old = Pieces(before), now = Pieces(after);
    std::optional<std::string> fault = Differs(old, now, key, value);
    if (!fault) return fault;
    // The last line read may have gained a line end when a line went in after it.
    std::size_t last = old.size();
    if (last > 0 && old.back()[0] == '\x1A') --last;
    if (last == 0 || !LineEnd(old[last - 1]).empty()) return fault;
    old[last - 1] += "\r\n";
    return Differs(old, now, key, value) ? fault : std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::Input input = fuzz::ParseInput(data, size);
    if (input.records.empty()) return 0;
    const std::string &path = fuzz::SettingsPath();
    unlink(path.c_str());
    bool existed = !(input.options & 1);
    if (existed) test::WriteBytes(path, input.file);
    const std::string before = existed ? input.file : "";

    const fuzz::Record &record = input.records[0];
    std::string storage = fuzz::ValueStorage(record);
    std::string value = fuzz::ValueText(record.type, storage);
    IniResult result = -1;
    std::string echo = test::CaptureStdout([&] {
        result = WriteIniItemData(path.c_str(), record.key.c_str(), storage.data(), record.type);
    });
    fuzz::Require(echo.empty(), "WriteIniItemData echoed");
    fuzz::Require(fuzz::StrayFiles().empty(), "a temporary file was left");
    bool missing = false;
    std::string after = test::ReadBytes(path, &missing);

    if (result != IniOk) {
        fuzz::Require(result == IniWriteFailed || (result == IniBadArgument && value.size() > 1022),
                      "WriteIniItemData result " + std::to_string(result));
        fuzz::Require(missing == !existed && after == before, "a refused write changed the file");
        return 0;
    }
    fuzz::Require(value.size() <= 1022, "a value text of more than 1022 characters was written");
    fuzz::Require(!missing, "a successful write left no file");
    std::optional<std::string> fault = OneLineChanged(before, after, record.key, value);
    fuzz::Require(!fault, fault ? *fault : "");

    // Both readers read the new value back, as the reference reads the file.
    IniValueType readType = fuzz::Listed(record.type) ? record.type : IniString;
    reference::Outcome read = reference::ReadItem(after, {record.key, readType});
    fuzz::Require(read.stored[0] == reference::Stored(reference::Trim(value), readType),
                  "the readers do not read the new value back");
    fuzz::Require(test::CompareReaders(after, path, {{record.key, readType}}, 1));
    return 0;
}
