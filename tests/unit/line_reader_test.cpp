// The line scanner must yield the same lines whatever the block size, so that
// lines crossing block boundaries follow the same rules as lines inside one.
#include "format/format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace tessamere {
namespace {

class TextSource final : public ByteSource {
public:
    explicit TextSource(std::string text) : text_(std::move(text)) {}
    std::size_t Read(char *out, std::size_t size) override {
        std::size_t n = std::min(size, text_.size() - at_);
        std::memcpy(out, text_.data() + at_, n);
        at_ += n;
        return n;
    }
    void Rewind() override { at_ = 0; }

private:
    std::string text_;
    std::size_t at_ = 0;
};

std::vector<std::string> Lines(const std::string &text, std::size_t blockSize) {
    TextSource source(text);
    std::vector<char> block(blockSize);
    LineScanner scanner(source, block.data(), block.size());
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

TEST(LineScanner, SameLinesForEveryBlockSize) {
    for (const LineCase &c : kCases) {
        for (std::size_t blockSize : {1, 2, 3, 7, 64, 1024, 1025, 4096}) {
            EXPECT_EQ(Lines(c.text, blockSize), c.lines) << c.id << ", block " << blockSize;
        }
    }
}

TEST(LineScanner, RewindReadsFromTheFirstLineAgain) {
    TextSource source("a\r\nb\r\n");
    char block[2];
    LineScanner scanner(source, block, sizeof block);
    std::string_view line;
    while (ReadIniLine(scanner, line)) {
    }
    scanner.Rewind();
    ASSERT_TRUE(ReadIniLine(scanner, line));
    EXPECT_EQ(line, "a");
}

} // namespace
} // namespace tessamere
