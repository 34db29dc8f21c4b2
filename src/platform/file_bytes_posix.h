// Moving a settings file's bytes on POSIX systems: reading them whole, copying
// ranges file to file, writing all of them, and flushing them to disk.
#pragma once

#include "content_change.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tessamere {

// Writes all of `content`, retrying on EINTR and short writes.
bool WriteAll(int fd, std::string_view content);

// Writes all the bytes `content` makes.
bool WriteAll(int fd, ContentMaker &content);

// Flushes the bytes and the status of `fd` to disk.
bool Sync(int fd);

// Flushes the entries of `folder`. One opened without the right to read it
// (O_PATH) cannot be flushed itself: the file system of `beside`, a file in
// it, is flushed whole instead.
bool SyncFolder(int folder, int beside);

// Sets the position of `fd` to `offset`.
bool Seek(int fd, std::uint64_t offset);

// Reads all `size` bytes of `fd` at `offset`; false on a failure and at its end.
bool ReadWhole(int fd, std::uint64_t offset, char *out, std::size_t size);

// Copies the bytes of `in` from `from` up to `to` (its end for kToTheEnd) to
// the position of `out`, in the kernel where it can. False on a failure and
// when `in` ends before `to`. A copy to the end asks for a byte more than
// `size`, the size of `in` last seen, so that a copy short of that byte shows
// the end.
bool CopyRange(int in, std::uint64_t from, std::uint64_t to, int out, std::uint64_t size);

// Writes what `change`, its new bytes made by `between`, makes of the content
// of `in` (of size `size` when last seen) to the position of `out`.
bool WriteChanged(int in, std::uint64_t size, const Splice &change, ContentMaker &between, int out);

// What a move reports when the piece it failed on could not be put back.
constexpr std::uint64_t kTorn = UINT64_MAX;

// Moves the `length` bytes of `fd` at `from` to `to`, one block at a time,
// starting at the end that the move leaves behind, so that no piece lands on
// bytes still to move. On a failure `moved` tells how many bytes moved whole
// (the last ones of the range when it moves toward the end, else the first):
// the piece in hand goes back where it came from first, and kTorn when that
// fails too.
bool MoveBytes(int fd, std::uint64_t from, std::uint64_t to, std::uint64_t length,
               std::uint64_t &moved);

} // namespace tessamere
