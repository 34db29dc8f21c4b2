// What the machine needs at least for each comparison: plain loops over the
// same files and the same echo lines, with no settings logic at all. Beside
// most floors stands a "same guarantees" floor: the floor plus the checks and
// safety the library pays for (fstat, the SIGPIPE guard, stdio echo with a
// flush per line, the file lock, the folder's fsync), so that a reader sees
// what is the price of safety and what is ours. Every floor hands its result
// to Keep, so that no optimiser, link-time ones included, drops its loop.
#pragma once

#include "tessamere.h"

#include <string>
#include <string_view>
#include <vector>

namespace bench {

// The block size of the floors' reads; the library reads in blocks of the same size.
inline constexpr std::size_t kFloorBlock = 64 * 1024;

// Makes `value` count as used: the compiler must compute it and keep it.
template <typename T> inline void Keep(const T &value) {
    asm volatile("" : : "r,m"(value) : "memory");
}

// Reads the whole file in blocks of `block` bytes (at most kReadAloneBlock)
// and looks at nothing: the kernel's copy alone. Returns the bytes read.
inline constexpr std::size_t kReadAloneBlock = 256 * 1024;
long ReadAloneFloor(const char *path, std::size_t block);

// Opens the file, reads it in blocks, counts its line feeds with memchr, closes
// it; `guarded` adds the open's O_NONBLOCK and an fstat, as a reader does.
long ScanFloor(const char *path, bool guarded = false);

// Opens the file, reads one block of it, closes it.
void ReadOnceFloor(const char *path);

// ReadOnceFloor, then `echo` to standard output in one write.
void TypicalCallFloor(const char *path, std::string_view echo);

// The same with a reader's guarantees: fstat, the SIGPIPE mask around the
// call, the echo through stdio and flushed.
void GuardedTypicalCallFloor(const char *path, std::string_view echo);

// The least a call with the reader's guarantees makes: the open with
// O_NONBLOCK and an fstat, one read, the close, the file-size limit looked up
// (a write at the limit raises SIGXFSZ, which no write flag keeps back) and
// the echo in one pwritev2 that raises no SIGPIPE; under a limit, or where
// the kernel refuses the flag, a plain write under the SIGPIPE and SIGXFSZ
// mask instead. With no `echo`, the read alone: no limit looked at, nothing
// written.
void LeastGuardedTypicalCallFloor(const char *path, std::string_view echo);

// ScanFloor of the file, then `echo` to standard output in one write;
// `guarded` adds what GuardedTypicalCallFloor adds (fstat and O_NONBLOCK, the
// SIGPIPE mask, the echo through stdio and flushed). A typical call whose key
// lies past the first block.
void ScanEchoFloor(const char *path, std::string_view echo, bool guarded);

// ScanFloor of the file, then each echo line to standard output in a write of its own.
void BatchReadFloor(const char *path, const std::vector<std::string> &echoes);

// The batch read's own algorithm as a plain C loop: records in order, each
// searched forward from the last match and once more from the top, lines
// found with memchr, keys trimmed, split at "=" and compared without case,
// values stored and echoed through stdio with a flush per line; a file that
// fits the block is rescanned, a larger one read again. `guarded` adds fstat
// and the SIGPIPE mask. Returns the number of items found.
long PlainBatchFloor(const char *path, const IniItem *items, int count, bool guarded);

// Replaces the file's content with `content` as a crash-safe writer must: a
// temporary file beside it, written, flushed to disk and renamed over it; then
// each echo line in a write of its own. `guarded` adds what the library's
// writer pays besides: the file's lock and fstat, the folder's fsync after
// the rename, and the SIGPIPE mask around the call (the library's echo, too,
// writes a line at a time to the descriptor while the stream holds nothing).
void ReplaceFloor(const char *path, std::string_view content,
                  const std::vector<std::string> &echoes, bool guarded = false);

// ReplaceFloor with every system call the library's whole-file writer makes,
// in its order, and none of its own work: the name looked at before and after
// the lock, a free descriptor looked for above 2 before each writable open,
// the folder listed for leftovers, SIGXFSZ held, an unnamed new file linked
// through /proc, the old file's owner, mode, attributes and flags carried,
// the echo's first 16 lines each in one flagged pwritev2.
void LeastGuardedReplaceFloor(const char *path, std::string_view content,
                              const std::vector<std::string> &echoes);

// Reads the whole file, then ReplaceFloor with the same bytes and no echo.
void RewriteFloor(const char *path, bool guarded = false);

} // namespace bench
