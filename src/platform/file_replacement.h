// A settings file opened by a writer, locked against the other writers, and
// given its new content whole or not at all.
//
// The life of a replacement, the same on every platform:
//
// 1. Open resolves the path once, to the file's final entry (a symlink stays
//    a symlink; its target changes), and takes the writers' lock on the file
//    there, or on its name when it is missing, waiting until the call's one
//    deadline. A file that another writer replaced meanwhile is let go and
//    the open starts over on the file now there. Under the lock, what a
//    writer killed part-way left beside the file is put right: a copy of an
//    old content put back, a temporary file removed.
// 2. The writer reads the locked content and makes the new one from it.
// 3. Commit stores it, by the first rung of this ladder that loses nothing:
//    - a missing file: a new file, complete and flushed, gets the name only
//      where no other file took it meanwhile;
//    - a file with a single link: a new file beside it, carrying what the
//      platform keeps of the file (on POSIX systems owner, group,
//      permissions, ACL, extended attributes and inode flags; on Windows its
//      hidden, system, archive and not-indexed attributes), flushed and
//      renamed over it, the folder flushed after;
//    - otherwise, or where the new file cannot be made, cannot carry all
//      that, or the rename is refused (a file held open, a bind mount, a
//      sticky folder): the file is rewritten in place, its old content kept
//      beside it until the new one is on disk.
//    Before the rename or the rewrite, the entry must still hold the file as
//    it was read: when another program replaced or wrote it, the commit is
//    Superseded and the writer starts over (step 1) on that program's file.
// 4. The open ends with the commit, whatever it gave; an open that is not
//    committed leaves the file as it was and nothing beside it.
#pragma once

#include "content_change.h"
#include "lock_wait.h"
#include "native_handle.h"

#if !defined(_WIN32)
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
    std::string target;            // its final name past any link, at the commit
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
// leaves the old content or the new, never a mix, as told at the top.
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
    // How a rung of the ladder ended: Unsuitable where it would lose
    // something of the file or the system refused it, which sends the commit
    // down to the next rung; on Superseded and Failed the open is abandoned.
    enum class Step { Done, Superseded, Unsuitable, Failed };

    // The ladder told at the top, the same on every platform: the commit of
    // `change` whose new bytes `between` makes.
    Committed Replace(const Splice &change, ContentMaker &between);
    // Its rungs, per platform. A missing file given its content whole.
    Committed CommitNew(ContentMaker &content);
    // A new file beside the target, renamed over it.
    Step CommitByRename(const Splice &change, ContentMaker &between);
    // The file rewritten in place, where it still holds what was read.
    Committed CommitInPlace(const Splice &change, ContentMaker &between);
    // Leaves the file unchanged and ends the open.
    void Abandon();

    NativeHandle handle_ = kNoHandle; // the open file, or the new one that Open made
    ReplacementPlace place_;
    bool created_ = false; // the file was missing at the open
};

} // namespace tessamere
