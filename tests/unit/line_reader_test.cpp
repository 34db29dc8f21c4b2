// The line scanner must yield the same lines whatever the block size and
// whichever search it uses, so that lines crossing blocks and 64-byte runs
// follow the same rules as lines inside one.
#include "../support/reference_comparison.h"
#include "../support/reference_reader.h"
#include "format/line_scanner.h"
#include "support/memory_source.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tessamere {
namespace {

const std::vector<LineSearch> kSearches = test::SearchesOfThisCpu();

const char *Name(LineSearch search) {
    return test::SearchName(search);
}

std::vector<std::string> Lines(const std::string &text, std::size_t blockSize, LineSearch search) {
    MemorySource source(text);
    // Line feeds in the block's memory past the text must never count.
    std::vector<char> block(blockSize, '\n');
    LineScanner scanner(source, block.data(), block.size(), search);
    std::vector<std::string> lines;
    for (std::string_view line; ReadIniLine(scanner, line);)
        lines.emplace_back(line);
    return lines;
}

struct LineCase {
    const char *id;
    std::string text;
    std::vector<std::string> lines;
};

const std::string kFull(1023, 'a');

const LineCase kCases[] = {
    {"crlf-and-lf", "a\r\nb\nc", {"a", "b", "c"}},
    {"no-extra-line-after-final-end", "a\r\n", {"a"}},
    {"empty-lines-kept-for-the-reader", "\r\n\n", {"", ""}},
    {"cr-not-before-lf-stays", "a\rb\r", {"a\rb\r"}},
    {"cr-cr-lf", "a\r\r\nb", {"a\r", "b"}},
    {"eof-mark-ends-text",
     "a\r\nb\x1A"
     "c\r\nd",
     {"a", "b"}},
    {"eof-mark-at-line-start",
     "a\n\x1A"
     "b\n",
     {"a"}},
    {"nul-cuts-line", std::string("ab\0cd\nef", 8), {"ab", "ef"}},
    {"nul-first", std::string("\0x\ny", 4), {"", "y"}},
    {"full-line-then-crlf", kFull + "\r\nb", {kFull, "b"}},
    {"full-last-line", kFull, {kFull}},
    {"overlong-tail-skipped", kFull + "bbbb\r\nc", {kFull, "c"}},
    {"overlong-by-one-cr", kFull + "\r\r\nc", {kFull, "c"}},
    {"overlong-last-line", kFull + "zz", {kFull}},
    {"overlong-nul-after-cut", kFull + std::string("\0z\n", 3) + "q", {kFull, "q"}},
};

constexpr std::size_t kBlockSizes[] = {1, 2, 3, 7, 63, 64, 65, 130, 1024, 1025, 4096};

TEST(LineScanner, SameLinesForEveryBlockSize) {
    for (const LineCase &c : kCases)
        for (LineSearch search : kSearches)
            for (std::size_t blockSize : kBlockSizes)
                EXPECT_EQ(Lines(c.text, blockSize, search), c.lines)
                    << c.id << ", block " << blockSize << ", " << Name(search);
}

// Each breaking byte (and a CR before a line feed) at every place of the first
// runs of a block, among lines of every length up to past two runs.
TEST(LineScanner, BreakingBytesAtEveryPlaceOfARun) {
    const std::string breakers[] = {"\n", "\r\n", std::string(1, '\0'), "\x1A"};
    for (const std::string &breaker : breakers) {
        for (std::size_t at = 0; at < 140; ++at) {
            std::string text;
            for (std::size_t length = 0; text.size() < 400; length = (length + 7) % 150)
                text += std::string(length, 'k') + "\r\n";
            text.replace(at, breaker.size(), breaker);
            for (LineSearch search : kSearches)
                for (std::size_t blockSize : {64, 100, 4096})
                    ASSERT_EQ(Lines(text, blockSize, search), test::reference::Lines(text))
                        << Name(search) << ", block " << blockSize << ", byte at " << at;
        }
    }
}

// Each search family finds the same bytes as the portable one in random runs,
// most of them in the bytes near the ones sought, and passes over the same
// runs: over two runs and the few bytes of a third, each step as the portable
// test finds it. The line starts of every family, the portable one's too, are
// held to a byte-by-byte test.
template <typename Family> void ExpectSameAsPortable(const char *name) {
    std::mt19937 random(14);
    char runs[2 * kSearchRun];
    for (int round = 0; round < 20000; ++round) {
        for (char &byte : runs)
            byte = static_cast<char>(random() % 4 == 0 ? random() % 32 : random() % 256);
        RunBits got = Family::Find(runs, '\n', '\0', kEndOfFileMark);
        RunBits want = FindBytesPortable(runs, kSearchRun, '\n', '\0', kEndOfFileMark);
        ASSERT_EQ(got.first, want.first) << name << ", round " << round;
        ASSERT_EQ(got.others, want.others) << name << ", round " << round;
        const char *end = runs + sizeof runs - round % 8;
        const char *past = runs;
        while (static_cast<std::size_t>(end - past) >= kSearchRun) {
            bool low = false;
            for (std::size_t i = 0; i < kSearchRun; ++i)
                low = low || static_cast<unsigned char>(past[i]) <= kEndOfFileMark;
            if (low) break;
            past += kSearchRun;
        }
        ASSERT_EQ(Family::PassOverRunsAbove(runs, end, kEndOfFileMark + 1), past)
            << name << ", round " << round;
        // Bytes that match a folded one: a letter, a byte whose case bit gives
        // another, the space, a byte at the top of the range.
        const char folded = "lz{\x20\xFF"[round % 5];
        for (char &byte : runs)
            if (random() % 3 == 0) byte = static_cast<char>(random() % 2 ? folded : folded ^ 0x20);
        // Line starts after a line feed, some of them with a later byte in
        // place, up to the last place the run's test reads.
        const std::size_t laterAt = random() % kSearchRun;
        const char later = "az\x20"[round % 3];
        for (char &byte : runs)
            if (random() % 8 == 0) byte = '\n';
        std::uint64_t starts = 0;
        for (std::size_t i = 0; i < kSearchRun; ++i) {
            const bool head =
                (runs[i + 1] | 0x20) == folded && (runs[i + 1 + laterAt] | 0x20) == later;
            const bool other = (runs[i + 1] | 0x20) == 0x20;
            starts |= std::uint64_t{runs[i] == '\n' && (head || other)} << i;
        }
        const std::uint64_t feeds = FindBytesPortable(runs, kSearchRun, '\n', '\n', '\n').first;
        ASSERT_EQ(Family::StartBits(runs, feeds, folded, '\x20', later, laterAt), starts)
            << name << ", round " << round;
        // The test of both at once: with the run's NULs and end-of-file marks,
        // and with them gone, so that the line starts alone decide.
        for (int scrubbed = 0; scrubbed < 2; ++scrubbed) {
            if (scrubbed)
                for (std::size_t i = 0; i < kSearchRun; ++i)
                    if (runs[i] == '\0' || runs[i] == kEndOfFileMark) runs[i] = 'x';
            const RunBits marks = FindBytesPortable(runs, kSearchRun, '\n', '\0', kEndOfFileMark);
            const bool either = marks.others != 0 || StartBitsPortable(runs, marks.first, folded,
                                                                       '\x20', later, laterAt) != 0;
            ASSERT_EQ(Family::MarksOrStarts(runs, '\n', '\0', kEndOfFileMark, folded, '\x20', later,
                                            laterAt),
                      either)
                << name << ", round " << round << (scrubbed ? ", no marks" : "");
        }
    }
}

TEST(ByteSearch, EveryFamilyAgreesWithThePortableOne) {
    ExpectSameAsPortable<PortableSearch>("portable");
#if defined(TESSAMERE_HAVE_SSE2)
    ExpectSameAsPortable<Sse2Search>("sse2");
#endif
#if defined(TESSAMERE_HAVE_AVX2)
    if (CpuHasAvx2()) ExpectSameAsPortable<Avx2Search>("avx2");
#endif
}

// Counts the reads of the source it hands on.
class CountedSource final : public ByteSource {
public:
    explicit CountedSource(std::string_view bytes) : inner_(bytes) {}
    std::size_t Read(char *out, std::size_t size) override {
        ++reads;
        return inner_.Read(out, size);
    }
    void Rewind() override { inner_.Rewind(); }
    int reads = 0;

private:
    MemorySource inner_;
};

// A text larger than the block is read again after a rewind; one that the
// block holds whole is scanned again without a read.
TEST(LineScanner, RewindReadsAgainOnlyWhatTheBlockDidNotHold) {
    for (std::size_t blockSize : {2, 64}) {
        CountedSource source("a\r\nb\x1A\r\nc\r\n");
        std::vector<char> block(blockSize);
        LineScanner scanner(source, block.data(), block.size());
        std::string_view line;
        while (ReadIniLine(scanner, line)) {
        }
        int reads = source.reads;
        scanner.Rewind();
        std::vector<std::string> again;
        while (ReadIniLine(scanner, line))
            again.emplace_back(line);
        EXPECT_EQ(again, (std::vector<std::string>{"a", "b"})) << "block " << blockSize;
        if (blockSize == 64) {
            EXPECT_EQ(source.reads, reads);
        } else {
            EXPECT_GT(source.reads, reads);
        }
    }
}

} // namespace
} // namespace tessamere
