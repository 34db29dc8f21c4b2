#include "file_replacement.h"

namespace tessamere {

FileReplacement::Committed FileReplacement::Commit(std::string_view content) {
    HeldContent held(content);
    return Commit(held);
}

FileReplacement::Committed FileReplacement::Commit(ContentMaker &content) {
    return Replace(Splice{0, kToTheEnd, {}}, content);
}

FileReplacement::Committed FileReplacement::Replace(const Splice &change, ContentMaker &between) {
    if (created_) return CommitNew(between);
    switch (CommitByRename(change, between)) {
    case Step::Done:
        return Committed::Yes;
    case Step::Unsuitable:
        // Rename only where nothing is lost; otherwise, or where the system
        // refuses it, the file is rewritten in place.
        return CommitInPlace(change, between);
    case Step::Superseded:
        Abandon();
        return Committed::Superseded;
    case Step::Failed:
        break;
    }
    Abandon();
    return Committed::Failed;
}

} // namespace tessamere
