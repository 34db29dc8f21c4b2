// A settings file opened by a writer, locked against the other writers, and
// given its new content whole or not at all.
#pragma once

#include "native_handle.h"

#if !defined(_WIN32)
#include <ctime>
#include <sys/stat.h>
#endif

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tessamere {

// How long a writer waits for another writer's lock on the file before it
// gives up, leaving the file untouched.
inline constexpr int kLockWaitSeconds = 5;

// How often a writer starts over when another program replaced the file
// between its open and its commit.
inline constexpr int kWriteAttempts = 8;

// A new content given as a change of the file's current content: its bytes
// before `from`, then `between`, then its bytes from `to` on, to its end.
// `between` is the caller's and must outlive the commit.
struct Splice {
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    std::string_view between;
};

// A `to` past any file's end: nothing of the file follows `between`.
inline constexpr std::uint64_t kToTheEnd = UINT64_MAX;

// Takes a new content's bytes in order, piece by piece; false once it can
// take no more (a write failed), which ends the making.
class ContentSink {
public:
    virtual bool Take(std::string_view bytes) = 0;

protected:
    ~ContentSink() = default;
};

// A new content made piece by piece as it is written, so that it is never
// held whole: MakeInto hands all of its bytes, in order, to `sink`, and
// gives false when the sink took no more. A commit may make it more than
// once; each time it gives the same bytes.
class ContentMaker {
public:
    virtual bool MakeInto(ContentSink &sink) = 0;

protected:
    ~ContentMaker() = default;
};

// A content held whole, made in one piece.
class HeldContent final : public ContentMaker {
public:
    explicit HeldContent(std::string_view text) : text_(text) {}
    bool MakeInto(ContentSink &sink) override { return sink.Take(text_); }

private:
    std::string_view text_;
};

// Makes `content` into `put`, called with each piece in turn, which gives
// false when it can take no more.
template <typename Put> bool MakeInto(ContentMaker &content, Put put) {
    struct Sink final : ContentSink {
        explicit Sink(Put &put) : put(put) {}
        bool Take(std::string_view bytes) override { return put(bytes); }
        Put &put;
    } sink(put);
    return content.MakeInto(sink);
}

// The number of bytes `content` makes, made once more to count them.
inline std::uint64_t MadeSize(ContentMaker &content) {
    std::uint64_t size = 0;
    MakeInto(content, [&size](std::string_view bytes) {
        size += bytes.size();
        return true;
    });
    return size;
}

// Where a writer works, beside the open file itself.
#if defined(_WIN32)
struct ReplacementPlace {
    NativeHandle lock = kNoHandle; // the writers' lock, an object of its own
    std::string path;              // the path made absolute
    bool named = false;            // the new file of a missing one has its name already
    unsigned long start = 0; // the tick count when the wait for the lock began, for every open
    std::uint64_t size = 0;  // the file's size once locked: all that is read of it
};
#else
struct ReplacementPlace {
    NativeHandle folder = kNoHandle; // the folder the entry is in, once resolved
    std::string name;                // the entry's name in it
    std::string temporary;           // the new file's name while it has one
    struct stat status = {};         // the open file's, taken once at the open
    std::uint64_t end = UINT64_MAX;  // where a read came up short at that size
    timespec deadline = {};          // when the wait for the lock ends, for every open
};
#endif

// Replaces a settings file's content so that a crash or a failure at any point
// leaves the old content or the new, never a mix. The path is resolved once, at
// the open (a symlink stays a symlink; its target changes); from then on the
// writer works on that folder entry alone. The new text goes to a temporary
// file beside the original that carries everything of it (owner, permissions,
// and on POSIX systems ACL and extended attributes), is flushed to disk and
// renamed over it; where that would lose something of the file (another owner,
// a second hard link) or the file may not be replaced, the file is rewritten
// in place instead. A missing file appears only when complete.
class FileReplacement {
public:
    enum class Opened { Yes, Refused, Busy };
    enum class Committed { Yes, Failed, Superseded };

    FileReplacement() = default;
    FileReplacement(const FileReplacement &) = delete;
    FileReplacement &operator=(const FileReplacement &) = delete;
    ~FileReplacement();

    // Opens the file for reading and writing, or proves that it can be created
    // when it is missing, and locks it against the other writers, waiting at
    // most kLockWaitSeconds (Busy after that). Refused for a file that may not
    // be written and for anything but a regular file; never blocks otherwise.
    // Called again after a Superseded commit, it starts over on the same
    // folder entry without resolving the path again, and within the first
    // open's wait: one wait bounds the whole call.
    Opened Open(const char *path);
    // The locked file's current content (empty for a file that is missing).
    // On Windows, the content it had when locked: false once it has grown, as
    // another program that keeps appending would keep the writer reading.
    bool ReadContent(std::string &content);
    // Reads up to `size` bytes of that content from `offset` into `out`: the
    // number read, 0 at its end, -1 on a failure (on Windows, growth too).
    std::int64_t ReadAt(std::uint64_t offset, char *out, std::size_t size);
#if defined(_WIN32)
    // Writes that content to the open file `out` at its position, in blocks.
    bool CopyTo(NativeHandle out);
#endif
    // Stores `content` as the file's whole content and ends the open. On
    // failure the file keeps its old content; Superseded when another program
    // replaced or created the file since the open, which it keeps untouched.
    Committed Commit(std::string_view content);
    // The same for a content made piece by piece as it is written.
    Committed Commit(ContentMaker &content);
    // The same for the content that `change` makes of the current one. On
    // POSIX systems the unchanged bytes go file to file (copy_file_range where
    // the kernel offers it), never held in memory whole, in place or not.
    Committed Commit(const Splice &change);

private:
#if defined(_WIN32)
    // `target` is the name the file has, its final one past any link.
    Committed CommitInPlace(ContentMaker &content, const std::string &target);
#else
    // The commit of `change` whose new bytes `between` makes.
    Committed Commit(const Splice &change, ContentMaker &between);
    Committed CommitInPlace(const Splice &change, ContentMaker &between);
#endif
    // Leaves the file unchanged and ends the open.
    void Abandon();

    NativeHandle handle_ = kNoHandle; // the open file, or the new one that Open made
    ReplacementPlace place_;
    bool created_ = false; // the file was missing at the open
};

} // namespace tessamere
