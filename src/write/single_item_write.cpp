#include "../format/format.h"
#include "../format/line_walk.h"
#include "../platform/file_replacement.h"
#include "../platform/profile_string_writer.h"
#include "item_placement.h"
#include "item_read_back.h"
#include "start_over.h"
#include "write.h"

#include <cstring>
#include <optional>
#include <string>

namespace tessamere {

namespace {

// The locked file's bytes, read where the placement asks for them.
class LockedFileBytes final : public SettingsBytes {
public:
    explicit LockedFileBytes(FileReplacement &file) : file_(file) {}
    std::size_t ReadAt(std::uint64_t offset, char *out, std::size_t size) override {
        const std::int64_t got = file_.ReadAt(offset, out, size);
        if (got < 0) failed_ = true;
        return got > 0 ? static_cast<std::size_t>(got) : 0;
    }
    bool Failed() const override { return failed_; }

private:
    FileReplacement &file_;
    bool failed_ = false;
};

} // namespace

IniResult WriteItem(const char *path, const char *key, const void *value, IniValueType type) {
    // One space and the value's text; an unlisted type gives the empty text.
    char text[kLineCapacity] = {};
    char digits[kDecimalCapacity] = {};
    std::string_view formatted;
    if (FormatIniValue(type, value, digits, formatted)) {
        if (formatted.size() > kMaxLineLength - kItemValuePrefix.size()) return IniBadArgument;
        std::memcpy(text, kItemValuePrefix.data(), kItemValuePrefix.size());
        std::memcpy(text + kItemValuePrefix.size(), formatted.data(), formatted.size());
    }
    if (!ItemLineFits(key, text)) return IniWriteFailed;

    // Under the lock: where our placement puts the line in the file as it is
    // (or why it refuses), read in blocks; then what the platform's writer
    // makes of a copy, where it has one. Another program's file that took the
    // place since the open is read again.
    const WriteEnd end = WriteStartingOver(path, [&](FileReplacement &file) {
        LockedFileBytes bytes(file);
        std::string line;
        Splice change;
        if (!PlaceItem(bytes, kSectionName, key, text, line, change))
            return FileReplacement::Committed::Failed;
        std::optional<std::string> made;
        if (!RunProfileStringWriter(path, file, kSectionName, key, text, made))
            return FileReplacement::Committed::Failed;
        // Content the platform's writer made is kept only when the readers read
        // it as they read the file, but for the key, which reads the new value.
        if (made) {
            MemoryBytes madeBytes(*made);
            if (!ReadsBackOnly(bytes, madeBytes, key, text) || bytes.Failed())
                return FileReplacement::Committed::Failed;
        }
        return made ? file.Commit(*made) : file.Commit(change);
    });
    return end == WriteEnd::Written ? IniOk : IniWriteFailed;
}

} // namespace tessamere
