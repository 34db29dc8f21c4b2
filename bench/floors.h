// What the machine needs at least for each comparison: plain loops over the
// same files and the same echo lines, with no settings logic at all.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace bench {

// The block size of the floors' reads; the library reads in blocks of the same size.
inline constexpr std::size_t kFloorBlock = 64 * 1024;

// Opens the file, reads it in blocks, counts its line feeds with memchr, closes it.
long ScanFloor(const char *path);

// Opens the file, reads one block of it, closes it.
void ReadOnceFloor(const char *path);

// ReadOnceFloor, then `echo` to standard output in one write.
void TypicalCallFloor(const char *path, std::string_view echo);

// ScanFloor of the file, then each echo line to standard output in a write of its own.
void BatchReadFloor(const char *path, const std::vector<std::string> &echoes);

// Replaces the file's content with `content` as a crash-safe writer must: a
// temporary file beside it, written, flushed to disk and renamed over it; then
// each echo line in a write of its own.
void ReplaceFloor(const char *path, std::string_view content,
                  const std::vector<std::string> &echoes);

// Reads the whole file, then ReplaceFloor with the same bytes and no echo.
void RewriteFloor(const char *path);

} // namespace bench
