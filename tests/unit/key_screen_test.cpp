// The readers' quick test of whether a line may hold a key, held to the full
// rule (MatchIniKey on the split and trimmed key part of the line text) for
// keys of every length near the line capacity and lines around it: the key
// with spaces before it, or a different first or last byte, then spaces, "=",
// letters, cut at and around the capacity, then every class of byte.
#include "../support/case_table.h"
#include "../support/cut_lines.h"
#include "../support/reference_reader.h"
#include "format/key_match.h"

#include <gtest/gtest.h>

namespace tessamere::test {
namespace {

// A key of `length` characters whose first and last bytes differ from the rest.
std::string KeyOfLength(std::size_t length) {
    std::string key(length, 'k');
    if (length > 0) key.front() = 'K';
    if (length > 1) key.back() = 'Q';
    return key;
}

// The key as a line spells it: in the other letter case, or with its first
// or last byte changed.
std::vector<std::string> Spellings(const std::string &key) {
    std::vector<std::string> spellings = {SwappedCase(key)};
    for (std::size_t at : {std::size_t{0}, key.size() - 1})
        if (!key.empty()) {
            std::string changed = SwappedCase(key);
            changed[at] = 'z';
            spellings.push_back(changed);
        }
    return spellings;
}

// Raw lines (line end included, when they have one) around `key`: each
// spelling after a lead of spaces, filled up to `cut` characters, then each
// class of byte.
std::vector<std::string> LinesAround(const std::string &key) {
    std::vector<std::string> lines;
    for (const std::string &spelling : Spellings(key))
        for (const char *lead : {"", " ", "  "})
            for (char fill : {' ', '=', 'x'})
                for (std::size_t cut : {key.size() + 1, std::size_t{1022}, std::size_t{1023},
                                        std::size_t{1024}, std::size_t{1030}})
                    for (const std::string &after : BytesAfterCut()) {
                        std::string raw = lead + spelling;
                        if (raw.size() < cut) raw.append(cut - raw.size(), fill);
                        raw.resize(cut);
                        lines.push_back(raw + after);
                    }
    return lines;
}

std::string Described(const std::string &key, const std::string &raw) {
    return "key of " + std::to_string(key.size()) + ", line of " + std::to_string(raw.size()) +
           " bytes ending " + Escaped(raw.substr(raw.size() < 12 ? 0 : raw.size() - 12));
}

TEST(KeyScreen, NeverRefusesALineThatMatches) {
    int matched = 0;
    for (std::size_t length : {0, 1, 2, 1017, 1018, 1019, 1020, 1021, 1022, 1023, 1024, 1025}) {
        const std::string key = KeyOfLength(length);
        const KeyScreen screen(key);
        for (const std::string &raw : LinesAround(key)) {
            // The line text as the readers take it.
            std::vector<std::string> texts = reference::Lines(raw);
            if (texts.empty() || texts[0].empty()) continue;
            const std::string &text = texts[0];
            if (!MatchIniKey(SplitIniLine(text).key, key)) continue;
            ++matched;
            EXPECT_TRUE(screen.MayHold(text)) << Described(key, raw);
            // The scanner asks PassesOver of a line with its line feed and no
            // NUL or end-of-file mark.
            const bool asked = raw.ends_with('\n') &&
                               raw.find_first_of(std::string("\0\x1A", 2)) == std::string::npos;
            if (asked) {
                EXPECT_FALSE(screen.PassesOver(raw.data(), &raw.back())) << Described(key, raw);
            }
        }
    }
    EXPECT_GT(matched, 0);
}

// What it is for: most lines that cannot match are refused on a few bytes.
TEST(KeyScreen, RefusesOnTheFirstAndLastBytesAndTheByteAfter) {
    const struct {
        const char *line;
        bool passedOver; // by PassesOver, on the line with its line feed
        bool mayHold;    // MayHold, on the line text
    } cases[] = {
        {"Rate = 1", false, true}, {"rate=1", false, true},     {"RATE", false, true},
        {"Rate\rx", true, false},  {"  Rate = 1", false, true}, {"  Bate = 1", false, false},
        {"Bate = 1", true, false}, {"Rats = 1", true, false},   {"Rates = 1", true, false},
        {"Rat", true, false},      {"R", true, false},          {"Rate\t= 1", true, false},
        {"R  e = 1", false, true}, {"Rabe = 1", false, true},
    };
    const KeyScreen screen("Rate");
    for (const auto &c : cases) {
        const std::string raw = std::string(c.line) + "\n";
        EXPECT_EQ(screen.PassesOver(raw.data(), &raw.back()), c.passedOver) << c.line;
        EXPECT_EQ(screen.MayHold(c.line), c.mayHold) << c.line;
    }
    // The empty key is left to the full rule.
    const KeyScreen any("");
    const std::string raw = "x\n";
    EXPECT_FALSE(any.PassesOver(raw.data(), &raw.back()));
    EXPECT_TRUE(any.MayHold("x"));
}

} // namespace
} // namespace tessamere::test
