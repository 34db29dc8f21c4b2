// The whole-file writer's 16-byte copy of a caller's text held to the byte
// loop at a page's end, on every platform's own unreadable page.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tessamere::test {

// Puts texts at the end of the readable page at `page` (`size` bytes, the
// next page unreadable), each ending in its zero there, with a line feed in
// every place or none, and copies each with CopyToFeedOrEnd under limits
// around its length: the faults where the count, the copied bytes or the
// bytes past the slack differ from the byte loop's (a read past the page
// faults instead).
std::vector<std::string> CopyFaultsAtPageEnd(char *page, std::size_t size);

} // namespace tessamere::test
