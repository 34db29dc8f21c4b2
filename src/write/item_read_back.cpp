#include "item_read_back.h"

#include "../format/format.h"
#include "../format/line_walk.h"

namespace tessamere {

namespace {

// The parts of the next setting line of `walk`: a line that is neither empty
// nor a section header.
bool NextSetting(LineWalk &walk, IniLineParts &parts) {
    SpannedLine line;
    std::string_view name;
    while (walk.Next(line))
        if (!line.text.empty() && !SectionName(line.text, name)) {
            parts = SplitIniLine(line.text);
            return true;
        }
    return false;
}

// The next setting line of `walk`, passing over the first line for `key`
// while `skip` is set (and clearing it there).
bool NextKept(LineWalk &walk, std::string_view key, bool &skip, IniLineParts &parts) {
    while (NextSetting(walk, parts)) {
        if (!skip || !MatchIniKey(parts.key, key)) return true;
        skip = false;
    }
    return false;
}

// True when the setting lines of `made` without its first line for `key` are
// those of `old`, without its first line for `key` when `replaced`.
bool SameOtherSettings(SettingsBytes &old, SettingsBytes &made, std::string_view key,
                       bool replaced) {
    LineWalk before(old);
    LineWalk after(made);
    bool skipBefore = replaced;
    bool skipAfter = true;
    for (;;) {
        IniLineParts was, is;
        const bool more = NextKept(before, key, skipBefore, was);
        if (more != NextKept(after, key, skipAfter, is)) return false;
        if (!more) return !skipBefore;
        if (was.key != is.key || was.value != is.value) return false;
    }
}

// True when every setting line of `text` for `key` reads `value`.
bool OnlyValue(SettingsBytes &text, std::string_view key, std::string_view value) {
    LineWalk walk(text);
    IniLineParts parts;
    while (NextSetting(walk, parts))
        if (MatchIniKey(parts.key, key) && parts.value != value) return false;
    return true;
}

} // namespace

bool ReadsBackOnly(SettingsBytes &old, SettingsBytes &made, std::string_view key,
                   std::string_view value) {
    const std::string_view requested = TrimSpaces(key);
    LineWalk walk(made);
    IniLineParts parts;
    bool found = false;
    while (!found && NextSetting(walk, parts))
        found = MatchIniKey(parts.key, requested);
    if (!found || parts.value != TrimSpaces(value)) return false;
    // No line for the key reads another value, as a batch read that passes
    // the new line would meet it; and the write replaced the key's first
    // line, or put a line ahead of the file's lines for the key.
    return OnlyValue(made, requested, TrimSpaces(value)) &&
           (SameOtherSettings(old, made, requested, true) ||
            SameOtherSettings(old, made, requested, false));
}

} // namespace tessamere
