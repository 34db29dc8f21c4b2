// A settings file opened by a writer, locked against the other writers, and
// given its new content whole or not at all.
#pragma once

#include "content_change.h"
#include "lock_wait.h"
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

// Where a writer works, beside the open file itself.
#if defined(_WIN32)
struct ReplacementPlace {
    NativeHandle lock = kNoHandle; // the writers' lock, an object of its own
    std::string path;              // the path made absolute
    bool named = false;            // the new file of a missing one has its name already
    std::uint64_t size = 0;        // the file's size once locked: all that is read of it
};
#else
struct ReplacementPlace {
    NativeHandle folder = kNoHandle; // the folder the entry is in, once resolved
    std::string name;                // the entry's name in it
    std::string temporary;           // the new file's name while it has one
    struct stat status = {};         // the open file's, taken once at the open
    std::uint64_t end = UINT64_MAX;  // where a read came up short at that size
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
    // when it is missing, and locks it against the other writers, waiting
    // until `deadline` at most (Busy after that). Refused for a file that may
    // not be written and for anything but a regular file; never blocks
    // otherwise. Called again after a Superseded commit, it starts over on the
    // same folder entry without resolving the path again; the call's one
    // deadline bounds all its opens.
    Opened Open(const char *path, const LockDeadline &deadline);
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
