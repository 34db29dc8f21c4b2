/*
 * Compares the fast copy with the byte loop over many lengths, line feed places and limits, with
 * the text's final zero on the last readable byte.
 */
#include "text_copy_cases.h"

#include "format/text_copy.h"

#include <algorithm>
#include <cstring>

namespace tessamere::test {

std::vector<std::string> CopyFaultsAtPageEnd(char *page, std::size_t size) {
    std::vector<std::string> faults;
    // Lengths up to 70 pass several 16-byte steps and the remainders between them.
    for (std::size_t length = 0; length <= 70; ++length) {
        for (std::size_t feed = 0; feed <= length; ++feed) {
            std::string text(length, 'a');
            for (std::size_t i = 0; i < length; ++i)
                text[i] = static_cast<char>('a' + i % 26);
            // `feed` equal to `length` stands for a text without a line feed.
            if (feed < length) text[feed] = '\n';
            text.push_back('\0');
            std::memset(page, 'x', size);
            char *const at = page + size - text.size();
            std::memcpy(at, text.data(), text.size());
            for (std::size_t limit : {std::size_t{0}, std::size_t{1}, feed, feed + 1, length,
                                      length + 1, std::size_t{1021}}) {
                // Both buffers must hold the largest limit, 1021, plus the slack and the 16 bytes
                // checked behind it.
                char want[1200];
                char got[1200];
                std::memset(want, '-', sizeof want);
                std::memset(got, '-', sizeof got);
                const std::size_t wantCount = CopyToFeedOrEndPortable(want, at, limit);
                const std::size_t count = CopyToFeedOrEnd(got, at, limit);
                const std::size_t copied = std::min(wantCount, limit);
                const char *fault = nullptr;
                // A count below the limit must match exactly. Once the byte loop reaches the
                // limit, the fast copy may report more, as it works in blocks, but not less.
                if (wantCount < limit ? count != wantCount : count < limit)
                    fault = "count";
                else if (std::memcmp(got, want, copied) != 0)
                    fault = "copied bytes";
                else if (std::string(got + limit + kCopySlack, 16) != std::string(16, '-'))
                    fault = "written past the slack";
                if (fault)
                    faults.push_back(std::string(fault) + ": length " + std::to_string(length) +
                                     ", line feed at " + std::to_string(feed) + ", limit " +
                                     std::to_string(limit));
            }
        }
    }
    return faults;
}

} // namespace tessamere::test
