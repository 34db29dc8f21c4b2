/*
 * Runs the library's reading code and the reference model on the same input and returns texts
 * describing where they differ, an empty list meaning agreement. The scan comparison passes the
 * file through a source that limits the size of a read, then checks lines, key searches and
 * finally the handling of single lines; that last step takes its lines from the reference, so it
 * does not depend on the scanner. The reader comparison writes the input to a real file and also
 * checks results and echo. Both compare canary-filled storage whole, so bytes written too far show
 * up as well.
 */
#include "reference_comparison.h"

#include "case_table.h"
#include "format/format.h"
#include "format/key_match.h"
#include "scratch.h"
#include "support/memory_source.h"

#include <algorithm>
#include <cstring>

namespace tessamere::test {

namespace {

// Storage starts out filled with this byte, so a byte the library leaves alone can be told from
// one it writes, except where it writes 0xA5 itself.
constexpr unsigned char kCanary = 0xA5;
// The 16 bytes above the line capacity hold canaries too, which lets the comparison notice a write
// running past that capacity.
constexpr std::size_t kStorage = IniLineCapacity + 16;

// Hands out at most `readSize` bytes a read, so that reads end anywhere.
class ShortReads final : public ByteSource {
public:
    // Keeps only a reference, so the wrapped source must outlive this object.
    ShortReads(ByteSource &inner, std::size_t readSize) : inner_(inner), readSize_(readSize) {}
    std::size_t Read(char *out, std::size_t size) override {
        return inner_.Read(out, std::min(size, readSize_));
    }
    void Rewind() override { inner_.Rewind(); }

private:
    ByteSource &inner_;
    std::size_t readSize_;
};

using Storage = std::vector<unsigned char>;

Storage Fresh() {
    return Storage(kStorage, kCanary);
}

// The storage after a store of `stored` bytes into a fresh one.
Storage After(const std::optional<std::string> &stored) {
    // With nothing stored the result is all canaries, the state expected when a value is left
    // untouched; with "ab" and its zero, three bytes change and the rest stay 0xA5.
    Storage storage = Fresh();
    if (stored) std::memcpy(storage.data(), stored->data(), stored->size());
    return storage;
}

std::string Show(std::string_view bytes) {
    std::string shown = "\"";
    return shown.append(Escaped(std::string(bytes))).append("\"");
}

// `limit` counts only with `rewindFirst`, as the largest number of lines read before the rewind.
// The lines are collected from the start afterwards, so both modes are held to the same reference
// list.
std::vector<std::string> ScannedLines(std::string_view file, std::size_t blockSize,
                                      std::size_t readSize, LineSearch search, std::size_t limit,
                                      bool rewindFirst) {
    MemorySource bytes(file);
    ShortReads source(bytes, readSize);
    std::vector<char> block(blockSize);
    LineScanner scanner(source, block.data(), block.size(), search);
    std::vector<std::string> lines;
    std::string_view line;
    if (rewindFirst) {
        // Read part of the file, then rewind: the scanner must start over.
        for (std::size_t i = 0; i < limit && ReadIniLine(scanner, line); ++i) {
        }
        scanner.Rewind();
    }
    // A scan that ends must go on reporting the end.
    while (ReadIniLine(scanner, line))
        lines.emplace_back(line);
    // The marker makes the list one entry longer than the lines collected, so a scanner that
    // resumes after its end is reported by CompareLines even if all earlier lines were right.
    if (ReadIniLine(scanner, line)) lines.emplace_back("<a line after the end>");
    return lines;
}

// What the readers' key search gives for each request, in turn: from the top
// of the file each time, or on one scanner, forward from the last match and
// once more from the top after a rewind when the end is met.
using Finds = std::vector<std::optional<std::string>>;

Finds ScannedFinds(std::string_view file, std::size_t blockSize, std::size_t readSize,
                   LineSearch search, const std::vector<reference::Request> &requests,
                   bool inTurn) {
    MemorySource bytes(file);
    ShortReads source(bytes, readSize);
    std::vector<char> block(blockSize);
    std::optional<LineScanner> scanner;
    Finds finds;
    for (const reference::Request &request : requests) {
        // From the top, each request gets a new scanner, and the shared source must be rewound
        // first or that scanner would begin where the last one stopped reading. In turn, only the
        // first request builds a scanner, and its position carries over to the next.
        if (!inTurn || !scanner) {
            bytes.Rewind();
            scanner.emplace(source, block.data(), block.size(), search);
        }
        std::string_view value;
        bool found = FindIniKey(*scanner, TrimSpaces(request.key), value);
        // The second search covers the lines before the starting position. With lines "a=1" and
        // "b=2" and requests b then a, the search for a meets the end after line two and finds
        // line one only after the rewind.
        if (!found && inTurn) {
            scanner->Rewind();
            found = FindIniKey(*scanner, TrimSpaces(request.key), value);
        }
        finds.push_back(found ? std::optional<std::string>(value) : std::nullopt);
    }
    return finds;
}

// Mirrors ScannedFinds on the reference's lines, with the index `next` as the scanner position:
// setting it to 0 is the rewind.
Finds ReferenceFinds(const std::vector<std::string> &lines,
                     const std::vector<reference::Request> &requests, bool inTurn) {
    Finds finds;
    std::size_t next = 0;
    auto find = [&](const std::string &key) -> std::optional<std::string> {
        while (next < lines.size()) {
            // The index moves past a line before it is tested, so a repeated request in turn
            // continues behind its last match and finds the next line with that key, if there is
            // one.
            const std::string &line = lines[next++];
            if (!line.empty() && reference::Matches(reference::Split(line).key, key))
                return reference::Split(line).value;
        }
        return std::nullopt;
    };
    for (const reference::Request &request : requests) {
        if (!inTurn) next = 0;
        std::optional<std::string> value = find(request.key);
        if (!value && inTurn) {
            next = 0;
            value = find(request.key);
        }
        finds.push_back(value);
    }
    return finds;
}

// Adds at most one fault, for the first difference, since one lost line would shift all that
// follow. If three lines match and the reference has a fourth, the index is 3 and the text shows
// "none" against that fourth line.
void CompareLines(const std::vector<std::string> &got, const std::vector<std::string> &want,
                  const std::string &what, std::vector<std::string> &faults) {
    if (got == want) return;
    std::size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i])
        ++i;
    faults.push_back(what + ": " + std::to_string(got.size()) + " lines, reference " +
                     std::to_string(want.size()) + "; first difference at line " +
                     std::to_string(i) + ": " + (i < got.size() ? Show(got[i]) : "none") + " vs " +
                     (i < want.size() ? Show(want[i]) : "none"));
}

} // namespace

std::vector<LineSearch> SearchesOfThisCpu() {
    std::vector<LineSearch> searches = {LineSearch::Vector, LineSearch::Portable};
    // The wide search is listed only when the library picks it as best, because AVX2 instructions
    // fault on a CPU without them.
    if (BestLineSearch() == LineSearch::Wide) searches.insert(searches.begin(), LineSearch::Wide);
    return searches;
}

const char *SearchName(LineSearch search) {
    return search == LineSearch::Wide     ? "avx2"
           : search == LineSearch::Vector ? "vector"
                                          : "portable";
}

std::vector<std::string> CompareScan(std::string_view file, std::size_t blockSize,
                                     std::size_t readSize,
                                     const std::vector<reference::Request> &requests,
                                     LineSearch search) {
    std::vector<std::string> faults;
    std::vector<std::string> want = reference::Lines(file);
    std::string where = " (block " + std::to_string(blockSize) + ", reads of " +
                        std::to_string(readSize) + ", " + SearchName(search) + ")";
    CompareLines(ScannedLines(file, blockSize, readSize, search, 0, false), want, "lines" + where,
                 faults);
    // Half the lines plus one are read before the rewind: 3 of 5, so the scanner stops midway. For
    // an empty file the limit is 1, and the rewind comes after the end was already met.
    CompareLines(ScannedLines(file, blockSize, readSize, search, want.size() / 2 + 1, true), want,
                 "lines after a rewind" + where, faults);

    for (bool inTurn : {false, true}) {
        Finds got = ScannedFinds(file, blockSize, readSize, search, requests, inTurn);
        Finds expected = ReferenceFinds(want, requests, inTurn);
        for (std::size_t i = 0; i < requests.size(); ++i)
            if (got[i] != expected[i])
                faults.push_back(std::string(inTurn ? "search in turn" : "search from the top") +
                                 " for " + Show(requests[i].key) + where + ": " +
                                 (got[i] ? Show(*got[i]) : "not found") + ", reference " +
                                 (expected[i] ? Show(*expected[i]) : "not found"));
    }

    for (const std::string &line : want) {
        if (line.empty()) continue;
        IniLineParts parts = SplitIniLine(line);
        reference::Parts expected = reference::Split(line);
        if (parts.key != expected.key || parts.value != expected.value)
            faults.push_back("split of " + Show(line) + ": " + Show(parts.key) + " | " +
                             Show(parts.value));
        // Pairs every request with every non-empty line, so values are also stored from later
        // lines that a search would not reach because an earlier one matches.
        for (const reference::Request &request : requests) {
            bool match = MatchIniKey(parts.key, TrimSpaces(request.key));
            if (match != reference::Matches(expected.key, request.key))
                faults.push_back("match of " + Show(line) + " with key " + Show(request.key));
            if (!match) continue;
            Storage storage = Fresh();
            bool stored = ParseIniValue(parts.value, request.type, storage.data());
            // This `want` hides the outer list of lines; it holds the bytes expected for one
            // value, or none for an unlisted type, where the call must return false and leave the
            // canaries alone.
            std::optional<std::string> want = reference::Stored(expected.value, request.type);
            if (stored != want.has_value() || storage != After(want))
                faults.push_back("value of " + Show(line) + " as type " +
                                 std::to_string(request.type));
        }
    }
    return faults;
}

std::vector<std::string> CompareReaders(std::string_view file, const std::string &path,
                                        const std::vector<reference::Request> &requests,
                                        std::int32_t count) {
    std::vector<std::string> faults;
    WriteBytes(path, std::string(file));

    for (const reference::Request &request : requests) {
        reference::Outcome want = reference::ReadItem(file, request);
        Storage storage = Fresh();
        IniResult result = IniBadArgument;
        std::string echo = CaptureStdout([&] {
            result =
                ReadIniItemData(path.c_str(), request.key.c_str(), storage.data(), request.type);
        });
        std::string what =
            "ReadIniItemData of " + Show(request.key) + " as type " + std::to_string(request.type);
        if (result != IniOk) faults.push_back(what + ": result " + std::to_string(result));
        if (storage != After(want.stored[0])) faults.push_back(what + ": storage");
        if (echo != want.echo)
            faults.push_back(what + ": echo " + Show(echo) + ", reference " + Show(want.echo));
    }

    // ReadIniData is not tried without requests, and the check that the file is unchanged is not
    // reached either.
    if (requests.empty()) return faults;
    // `count` must not exceed the number of requests, because the reference indexes them up to it.
    // Records from `count` on are expected to keep their canaries.
    reference::Outcome want = reference::ReadItems(file, requests, count);
    // All storage is created before the loop takes pointers into it; growing this vector later
    // could move its elements. The items also borrow the key text of `requests`.
    std::vector<Storage> storage(requests.size(), Fresh());
    std::vector<IniItem> items;
    for (std::size_t i = 0; i < requests.size(); ++i)
        items.push_back({requests[i].key.c_str(), storage[i].data(), requests[i].type});
    IniResult result = IniBadArgument;
    std::string echo =
        CaptureStdout([&] { result = ReadIniData(path.c_str(), items.data(), count); });
    if (result != IniOk) faults.push_back("ReadIniData: result " + std::to_string(result));
    for (std::size_t i = 0; i < requests.size(); ++i)
        if (storage[i] != After(want.stored[i]))
            faults.push_back("ReadIniData: storage of record " + std::to_string(i));
    if (echo != want.echo)
        faults.push_back("ReadIniData: echo " + Show(echo) + ", reference " + Show(want.echo));
    if (ReadBytes(path) != file) faults.push_back("a reader changed the file");
    return faults;
}

} // namespace tessamere::test
