// The whole-file writer's copy of a caller's text: the bytes up to its first
// line feed or its end, copied as they are looked at, so that the text is
// read once. In 16-byte pieces where the CPU has SSE2, a byte at a time
// elsewhere; both give the same count and the same copied bytes.
#pragma once

#include "byte_search.h"

#include <bit>
#include <cstddef>
#include <cstdint>

namespace tessamere {

// A copy may write this many bytes past what it copies.
inline constexpr std::size_t kCopySlack = 16;

// Copies the bytes of `text` before its first line feed or zero to `out` and
// returns their count, when that is below `limit`; otherwise returns a count
// of `limit` or more, having copied that many. Writes `out` up to `limit` +
// kCopySlack bytes.
inline std::size_t CopyToFeedOrEndPortable(char *out, const char *text, std::size_t limit) {
    std::size_t count = 0;
    for (; count < limit && text[count] != '\n' && text[count] != '\0'; ++count)
        out[count] = text[count];
    return count;
}

#if defined(TESSAMERE_HAVE_SSE2)
// Sanitizers see reads past a text's zero; each stays in the text's page.
#if defined(__GNUC__)
#define TESSAMERE_READS_PAST_TEXT __attribute__((no_sanitize("address", "thread")))
#else
#define TESSAMERE_READS_PAST_TEXT
#endif

// The bits of the line feeds and zeros in `piece`.
[[gnu::always_inline]] TESSAMERE_SSE2 inline unsigned FeedOrEndBits(__m128i piece) {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
        _mm_cmpeq_epi8(piece, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(piece, _mm_setzero_si128()))));
}

// CopyToFeedOrEndPortable in 16-byte pieces. A piece is read where it
// cannot cross into the next page (which may be unmapped): from the text's
// start when its page holds 16 bytes from there, otherwise and from then on
// at 16-byte alignment.
TESSAMERE_READS_PAST_TEXT TESSAMERE_SSE2 inline std::size_t
CopyToFeedOrEndSse2(char *out, const char *text, std::size_t limit) {
    constexpr std::uintptr_t kPage = 4096;
    const std::uintptr_t misalign = reinterpret_cast<std::uintptr_t>(text) & 15;
    if ((reinterpret_cast<std::uintptr_t>(text) & (kPage - 1)) > kPage - 16) {
        // Near the page's end: the aligned piece that holds the start.
        const unsigned found =
            FeedOrEndBits(_mm_load_si128(reinterpret_cast<const __m128i *>(text - misalign))) >>
            misalign;
        if (found != 0) {
            const std::size_t count = static_cast<std::size_t>(std::countr_zero(found));
            return CopyToFeedOrEndPortable(out, text, count < limit ? count : limit);
        }
        CopyToFeedOrEndPortable(out, text, 16 - misalign);
    } else {
        const __m128i piece = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), piece);
        if (const unsigned found = FeedOrEndBits(piece); found != 0)
            return static_cast<std::size_t>(std::countr_zero(found));
    }
    std::size_t count = 16 - misalign; // from here on `text + count` is aligned
    for (; count < limit; count += 16) {
        const __m128i piece = _mm_load_si128(reinterpret_cast<const __m128i *>(text + count));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + count), piece);
        if (const unsigned found = FeedOrEndBits(piece); found != 0)
            return count + static_cast<std::size_t>(std::countr_zero(found));
    }
    return count;
}
#endif

inline std::size_t CopyToFeedOrEnd(char *out, const char *text, std::size_t limit) {
#if defined(TESSAMERE_HAVE_SSE2)
    if (CpuHasSse2()) return CopyToFeedOrEndSse2(out, text, limit);
#endif
    return CopyToFeedOrEndPortable(out, text, limit);
}

} // namespace tessamere
