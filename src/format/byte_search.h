// Where any of three byte values stands in a run of bytes, one bit per byte,
// in three families of the same functions: AVX2 (x86-64 outside Windows, for
// CPUs that have it), SSE2 (x86-64, and 32-bit x86 CPUs that have it) and a
// portable word test. All give the same bits. A caller that compiles its own
// loop once per family (AVX2 under target("avx2"), SSE2 on 32-bit x86 under
// target("sse2")) gets the search inlined into it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#define TESSAMERE_HAVE_SSE2 1
#define TESSAMERE_SSE2
#elif defined(__i386__) && defined(__GNUC__)
// 32-bit x86 built for every CPU: SSE2 where the CPU has it, in functions
// built for it, which align the stack for a spilled register themselves (a
// caller on 32-bit Windows keeps it to 4 bytes).
#include <emmintrin.h>
#define TESSAMERE_HAVE_SSE2 1
#define TESSAMERE_SSE2_AT_RUN_TIME 1
#define TESSAMERE_SSE2 __attribute__((target("sse2"), force_align_arg_pointer))
#else
#define TESSAMERE_SSE2
#endif

// Not on Windows: there the stack is not kept aligned for spilled 32-byte
// registers.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#include <immintrin.h>
#define TESSAMERE_HAVE_AVX2 1
#define TESSAMERE_AVX2 __attribute__((target("avx2")))
#endif

namespace tessamere {

// The longest run one search looks at: one bit per byte in a 64-bit mask.
constexpr std::size_t kSearchRun = 64;

// Where two sets of byte values stand in a run of bytes: bit i of `first` is
// set when byte i is the first value, bit i of `others` when it is one of the
// other two.
struct RunBits {
    std::uint64_t first;
    std::uint64_t others;
};

// The bits of the first `count` bytes (at most kSearchRun). Portable: a word
// without any of the values is passed over whole.
inline RunBits FindBytesPortable(const char *bytes, std::size_t count, char a, char b, char c) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHighs = 0x8080808080808080u;
    auto holds = [](std::uint64_t word, char byte) {
        std::uint64_t x = word ^ (kOnes * static_cast<unsigned char>(byte));
        return ((x - kOnes) & ~x & kHighs) != 0;
    };
    RunBits bits = {0, 0};
    auto note = [&](std::size_t i) {
        bits.first |= std::uint64_t{bytes[i] == a} << i;
        bits.others |= std::uint64_t{bytes[i] == b || bytes[i] == c} << i;
    };
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, sizeof word);
        if (!holds(word, a) && !holds(word, b) && !holds(word, c)) continue;
        for (std::size_t j = i; j < i + 8; ++j)
            note(j);
    }
    for (; i < count; ++i)
        note(i);
    return bits;
}

// The bits of `feeds`, the line feeds of the kSearchRun bytes from `run`
// (bit i for run[i]), after which a line starts that may be asked about: its
// first byte folded (bit 0x20 set) is `other`, or is `folded` with the byte
// `laterAt` further on folded to `later`. Reads at most run[kSearchRun +
// laterAt]. Portable: each line start is looked at by itself.
inline std::uint64_t StartBitsPortable(const char *run, std::uint64_t feeds, char folded,
                                       char other, char later, std::size_t laterAt) {
    std::uint64_t bits = 0;
    for (std::uint64_t rest = feeds; rest != 0; rest &= rest - 1) {
        const int feed = std::countr_zero(rest);
        const char *line = run + feed + 1;
        const char head = static_cast<char>(*line | 0x20);
        if (head == other || (head == folded && static_cast<char>(line[laterAt] | 0x20) == later))
            bits |= std::uint64_t{1} << feed;
    }
    return bits;
}

// Each family has these three functions:
//   RunBits Find(const char *run, char a, char b, char c): the bits of a
//       whole run of kSearchRun bytes;
//   const char *PassOverRunsAbove(const char *at, const char *end,
//       unsigned char limit): the first run of kSearchRun bytes from `at` on,
//       in steps of kSearchRun, that holds a byte below `limit` (at most
//       0x80), or the first place with fewer than kSearchRun bytes before
//       `end`: a quick test that passes over runs in which none of the
//       values can stand;
//   std::uint64_t StartBits(const char *run, std::uint64_t feeds,
//       char folded, char other, char later, std::size_t laterAt): the bits
//       that StartBitsPortable gives;
//   bool MarksOrStarts(const char *run, char a, char b, char c, char folded,
//       char other, char later, std::size_t laterAt): whether the run holds
//       `b` or `c`, or an `a` after which a line starts as StartBits says:
//       the test of both at once, without the bits, so quicker.

struct PortableSearch {
    static RunBits Find(const char *run, char a, char b, char c) {
        return FindBytesPortable(run, kSearchRun, a, b, c);
    }
    static std::uint64_t StartBits(const char *run, std::uint64_t feeds, char folded, char other,
                                   char later, std::size_t laterAt) {
        return StartBitsPortable(run, feeds, folded, other, later, laterAt);
    }
    static bool MarksOrStarts(const char *run, char a, char b, char c, char folded, char other,
                              char later, std::size_t laterAt) {
        const RunBits bits = Find(run, a, b, c);
        return (bits.others | StartBits(run, bits.first, folded, other, later, laterAt)) != 0;
    }
    static const char *PassOverRunsAbove(const char *at, const char *end, unsigned char limit) {
        constexpr std::uint64_t kOnes = 0x0101010101010101u;
        constexpr std::uint64_t kHighs = 0x8080808080808080u;
        for (; static_cast<std::size_t>(end - at) >= kSearchRun; at += kSearchRun) {
            std::uint64_t low = 0;
            for (std::size_t i = 0; i < kSearchRun; i += 8) {
                std::uint64_t word;
                std::memcpy(&word, at + i, sizeof word);
                low |= (word - kOnes * limit) & ~word & kHighs;
            }
            if (low != 0) break;
        }
        return at;
    }
};

#if defined(TESSAMERE_HAVE_SSE2)
// Whether this CPU has SSE2, for Sse2Search.
inline bool CpuHasSse2() {
#if defined(TESSAMERE_SSE2_AT_RUN_TIME)
    static const bool has = __builtin_cpu_supports("sse2");
    return has;
#else
    return true;
#endif
}

struct Sse2Search {
    TESSAMERE_SSE2 static RunBits Find(const char *run, char a, char b, char c) {
        const __m128i wantA = _mm_set1_epi8(a);
        const __m128i wantB = _mm_set1_epi8(b);
        const __m128i wantC = _mm_set1_epi8(c);
        RunBits bits = {0, 0};
        for (std::size_t at = 0; at < kSearchRun; at += 16) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(run + at));
            __m128i hitA = _mm_cmpeq_epi8(v, wantA);
            __m128i hitBC = _mm_or_si128(_mm_cmpeq_epi8(v, wantB), _mm_cmpeq_epi8(v, wantC));
            bits.first |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(hitA))} << at;
            bits.others |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(hitBC))}
                           << at;
        }
        return bits;
    }
    // The lanes of the 16 bytes at `next` that may start a line as
    // StartBits says, each byte tested as a line's first.
    [[gnu::always_inline]] TESSAMERE_SSE2 static __m128i
    HeadsAt(const char *next, char folded, char other, char later, std::size_t laterAt) {
        const __m128i caseBit = _mm_set1_epi8(0x20);
        const __m128i v =
            _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(next)), caseBit);
        const __m128i far = _mm_or_si128(
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(next + laterAt)), caseBit);
        return _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(folded)),
                                          _mm_cmpeq_epi8(far, _mm_set1_epi8(later))),
                            _mm_cmpeq_epi8(v, _mm_set1_epi8(other)));
    }
    TESSAMERE_SSE2 static std::uint64_t StartBits(const char *run, std::uint64_t feeds, char folded,
                                                  char other, char later, std::size_t laterAt) {
        std::uint64_t heads = 0; // bit i for the byte after run[i]
        for (std::size_t at = 0; at < kSearchRun; at += 16) {
            const __m128i hit = HeadsAt(run + at + 1, folded, other, later, laterAt);
            heads |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(hit))} << at;
        }
        return feeds & heads;
    }
    TESSAMERE_SSE2 static bool MarksOrStarts(const char *run, char a, char b, char c, char folded,
                                             char other, char later, std::size_t laterAt) {
        __m128i hits = _mm_setzero_si128();
        for (std::size_t at = 0; at < kSearchRun; at += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(run + at));
            const __m128i head = HeadsAt(run + at + 1, folded, other, later, laterAt);
            hits = _mm_or_si128(hits, _mm_and_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(a)), head));
            hits = _mm_or_si128(hits, _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(b)),
                                                   _mm_cmpeq_epi8(v, _mm_set1_epi8(c))));
        }
        return _mm_movemask_epi8(hits) != 0;
    }
    TESSAMERE_SSE2 static const char *PassOverRunsAbove(const char *at, const char *end,
                                                        unsigned char limit) {
        const __m128i top = _mm_set1_epi8(static_cast<char>(limit - 1));
        for (; static_cast<std::size_t>(end - at) >= kSearchRun; at += kSearchRun) {
            // The run's least byte, folded in pairs.
            __m128i least = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
            for (std::size_t i = 16; i < kSearchRun; i += 16)
                least =
                    _mm_min_epu8(least, _mm_loadu_si128(reinterpret_cast<const __m128i *>(at + i)));
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(least, top), least)) != 0) break;
        }
        return at;
    }
};
#endif

#if defined(TESSAMERE_HAVE_AVX2)
// Whether this CPU has AVX2, for Avx2Search.
inline bool CpuHasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

struct Avx2Search {
    TESSAMERE_AVX2 static RunBits Find(const char *run, char a, char b, char c) {
        const __m256i wantA = _mm256_set1_epi8(a);
        const __m256i wantB = _mm256_set1_epi8(b);
        const __m256i wantC = _mm256_set1_epi8(c);
        RunBits bits = {0, 0};
        for (std::size_t at = 0; at < kSearchRun; at += 32) {
            __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(run + at));
            __m256i hitA = _mm256_cmpeq_epi8(v, wantA);
            __m256i hitBC =
                _mm256_or_si256(_mm256_cmpeq_epi8(v, wantB), _mm256_cmpeq_epi8(v, wantC));
            bits.first |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(hitA))}
                          << at;
            bits.others |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(hitBC))}
                           << at;
        }
        return bits;
    }
    // The lanes of the 32 bytes at `next` that may start a line as
    // StartBits says, each byte tested as a line's first.
    [[gnu::always_inline]] TESSAMERE_AVX2 static __m256i
    HeadsAt(const char *next, char folded, char other, char later, std::size_t laterAt) {
        const __m256i caseBit = _mm256_set1_epi8(0x20);
        const __m256i v =
            _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(next)), caseBit);
        const __m256i far = _mm256_or_si256(
            _mm256_loadu_si256(reinterpret_cast<const __m256i *>(next + laterAt)), caseBit);
        return _mm256_or_si256(_mm256_and_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(folded)),
                                                _mm256_cmpeq_epi8(far, _mm256_set1_epi8(later))),
                               _mm256_cmpeq_epi8(v, _mm256_set1_epi8(other)));
    }
    TESSAMERE_AVX2 static std::uint64_t StartBits(const char *run, std::uint64_t feeds, char folded,
                                                  char other, char later, std::size_t laterAt) {
        std::uint64_t heads = 0; // bit i for the byte after run[i]
        for (std::size_t at = 0; at < kSearchRun; at += 32) {
            const __m256i hit = HeadsAt(run + at + 1, folded, other, later, laterAt);
            heads |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(hit))} << at;
        }
        return feeds & heads;
    }
    TESSAMERE_AVX2 static bool MarksOrStarts(const char *run, char a, char b, char c, char folded,
                                             char other, char later, std::size_t laterAt) {
        __m256i hits = _mm256_setzero_si256();
        for (std::size_t at = 0; at < kSearchRun; at += 32) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(run + at));
            const __m256i head = HeadsAt(run + at + 1, folded, other, later, laterAt);
            hits = _mm256_or_si256(
                hits, _mm256_and_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(a)), head));
            hits =
                _mm256_or_si256(hits, _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(b)),
                                                      _mm256_cmpeq_epi8(v, _mm256_set1_epi8(c))));
        }
        return !_mm256_testz_si256(hits, hits);
    }
    TESSAMERE_AVX2 static const char *PassOverRunsAbove(const char *at, const char *end,
                                                        unsigned char limit) {
        const __m256i top = _mm256_set1_epi8(static_cast<char>(limit - 1));
        for (; static_cast<std::size_t>(end - at) >= kSearchRun; at += kSearchRun) {
            __m256i least =
                _mm256_min_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(at)),
                                _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at + 32)));
            if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epu8(least, top), least)) != 0)
                break;
        }
        return at;
    }
};
#endif

} // namespace tessamere
