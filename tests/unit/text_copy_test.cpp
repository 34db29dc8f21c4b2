// The whole-file writer's copy of a caller's text in 16-byte pieces must
// count and copy what the byte loop does, for a text that ends just before
// an unreadable page at every offset, a stop byte in every place and limits
// around the text's length.
#include "../support/text_copy_cases.h"

#include <gtest/gtest.h>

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
    char *Page() const { return memory_; }
    std::size_t Size() const { return page_; }

private:
    std::size_t page_;
    char *memory_ = nullptr;
};

TEST(CopyToFeedOrEnd, CountsAndCopiesAsTheByteLoopToThePageEnd) {
    PageEdge edge;
    if (!edge.Ready()) GTEST_SKIP() << "no unreadable page can be made here";
    for (const std::string &fault : test::CopyFaultsAtPageEnd(edge.Page(), edge.Size()))
        ADD_FAILURE() << fault;
}

} // namespace
} // namespace tessamere
