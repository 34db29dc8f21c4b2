// The whole-file writer's copy of a caller's text in 16-byte pieces must
// count and copy what the byte loop does, for a text that ends just before
// an unreadable page at every offset, a stop byte in every place and limits
// around the text's length.
#include "format/text_copy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace tessamere {
namespace {

// Two pages, the second unreadable: a text put at the first one's end ends
// where any read past it would fault.
class PageEdge {
public:
    PageEdge() : page_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))) {
        void *map =
            mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED) return;
        memory_ = static_cast<char *>(map);
        if (mprotect(memory_ + page_, page_, PROT_NONE) != 0) {
            munmap(memory_, 2 * page_);
            memory_ = nullptr;
        }
    }
    ~PageEdge() {
        if (memory_) munmap(memory_, 2 * page_);
    }
    PageEdge(const PageEdge &) = delete;
    PageEdge &operator=(const PageEdge &) = delete;

    bool Ready() const { return memory_ != nullptr; }
    // `text`, its last byte at the page's end, the page's bytes before it 'x'.
    const char *Put(const std::string &text) {
        std::memset(memory_, 'x', page_);
        char *at = memory_ + page_ - text.size();
        std::memcpy(at, text.data(), text.size());
        return at;
    }

private:
    std::size_t page_;
    char *memory_ = nullptr;
};

TEST(CopyToFeedOrEnd, CountsAndCopiesAsTheByteLoopToThePageEnd) {
    PageEdge edge;
    if (!edge.Ready()) GTEST_SKIP() << "no unreadable page can be made here";
    // Each text ends in its zero at the page's end; a line feed, when there
    // is one, stands at `feed`.
    for (std::size_t length = 0; length <= 70; ++length) {
        for (std::size_t feed = 0; feed <= length; ++feed) {
            std::string text(length, 'a');
            for (std::size_t i = 0; i < length; ++i)
                text[i] = static_cast<char>('a' + i % 26);
            if (feed < length) text[feed] = '\n';
            text.push_back('\0');
            const char *const at = edge.Put(text);
            for (std::size_t limit : {std::size_t{0}, std::size_t{1}, feed, feed + 1, length,
                                      length + 1, std::size_t{1021}}) {
                SCOPED_TRACE("length " + std::to_string(length) + ", line feed at " +
                             std::to_string(feed) + ", limit " + std::to_string(limit));
                char want[1200];
                char got[1200];
                std::memset(want, '-', sizeof want);
                std::memset(got, '-', sizeof got);
                const std::size_t wantCount = CopyToFeedOrEndPortable(want, at, limit);
                const std::size_t count = CopyToFeedOrEnd(got, at, limit);
                if (wantCount < limit) {
                    EXPECT_EQ(count, wantCount);
                } else {
                    EXPECT_GE(count, limit);
                }
                const std::size_t copied = std::min(wantCount, limit);
                EXPECT_EQ(std::string(got, copied), std::string(want, copied));
                // Nothing written past the slack.
                EXPECT_EQ(std::string(got + limit + kCopySlack, 16), std::string(16, '-'));
            }
        }
    }
}

} // namespace
} // namespace tessamere
