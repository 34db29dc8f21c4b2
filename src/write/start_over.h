// The writers' start-over: another program's file that took the place
// between a writer's open and its commit is opened and written in turn.
#pragma once

#include "../platform/file_replacement.h"

namespace tessamere {

// How often a write starts over when another program replaced the file
// between its open and its commit.
inline constexpr int kWriteAttempts = 8;

// How a write's attempts ended. Refused and Busy tell of the first open;
// an open that fails when the write starts over ends it as Failed.
enum class WriteEnd { Written, Failed, Refused, Busy };

// Opens the file at `path` and has `work` make and commit its new content
// (`work` gives what the commit gave, Failed when it could not commit);
// again while the commit finds the file superseded, kWriteAttempts times at
// most, every open within the one wait for the lock that the call has.
template <typename Work> WriteEnd WriteStartingOver(const char *path, Work work) {
    LockDeadline deadline;
    if (!StartLockWait(deadline)) return WriteEnd::Busy;
    FileReplacement file;
    for (int attempt = 0; attempt < kWriteAttempts; ++attempt) {
        const FileReplacement::Opened opened = file.Open(path, deadline);
        if (opened != FileReplacement::Opened::Yes) {
            if (attempt > 0) return WriteEnd::Failed;
            return opened == FileReplacement::Opened::Busy ? WriteEnd::Busy : WriteEnd::Refused;
        }
        const FileReplacement::Committed committed = work(file);
        if (committed != FileReplacement::Committed::Superseded)
            return committed == FileReplacement::Committed::Yes ? WriteEnd::Written
                                                                : WriteEnd::Failed;
    }
    return WriteEnd::Failed;
}

} // namespace tessamere
