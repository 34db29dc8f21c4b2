#include "item_placement.h"

#include "../format/format.h"
#include "../format/line_walk.h"

#include <initializer_list>

namespace tessamere {

namespace {

// CR, LF and the end-of-file mark would end a written line or the file early.
bool BreaksLine(std::string_view text) {
    return text.find_first_of(kLineBreakingBytes) != std::string_view::npos;
}

// A header of `section` after the end-of-file mark at `mark`: the readers never
// see it, while other writers of this format would write there.
bool SectionAfterMark(SettingsBytes &bytes, std::uint64_t mark, std::string_view section) {
    char byte;
    while (bytes.ReadAt(mark, &byte, 1) == 1) {
        LineWalk walk(bytes, mark + 1);
        SpannedLine line;
        std::string_view name;
        while (walk.Next(line))
            if (SectionName(line.text, name) && MatchIniKey(name, section)) return true;
        mark = walk.Offset();
    }
    return false;
}

// The change that puts `pieces` in the place of the bytes [from, to).
void Change(std::uint64_t from, std::uint64_t to, std::initializer_list<std::string_view> pieces,
            std::string &line, Splice &change) {
    line.clear();
    for (std::string_view piece : pieces)
        line.append(piece);
    change = {from, to, line};
}

// A line end to put before a line inserted at `at`, when the line before it has none.
std::string_view BreakBefore(LineWalk &walk, std::uint64_t at) {
    char before = '\n';
    return at > 0 && walk.BytesAt(at - 1, &before, 1) == 1 && before != '\n' ? kLineEnd
                                                                             : std::string_view();
}

// Whether `line`, or a line after it in `walk`, is one for `requested` that
// reads another value than `value`: a batch read that passes the new line
// would still find it.
bool OtherValueFrom(LineWalk &walk, SpannedLine &line, std::string_view requested,
                    std::string_view value) {
    const std::string_view wanted = TrimSpaces(value);
    do {
        if (line.text.empty()) continue;
        const IniLineParts parts = SplitIniLine(line.text);
        if (MatchIniKey(parts.key, requested) && parts.value != wanted) return true;
    } while (walk.Next(line));
    return false;
}

} // namespace

bool ItemLineFits(std::string_view key, std::string_view value) {
    return !BreaksLine(key) && key.find(kSplitByte) == std::string_view::npos &&
           !TrimSpaces(key).starts_with('[') && !BreaksLine(value) &&
           key.size() + kProfileSeparator.size() + value.size() <= kMaxLineLength;
}

bool PlaceItem(SettingsBytes &text, std::string_view section, std::string_view key,
               std::string_view value, std::string &line, Splice &change) {
    const std::string_view requested = TrimSpaces(key);
    const std::string_view wanted = TrimSpaces(section);
    if (BreaksLine(section) || section.find(']') != std::string_view::npos ||
        !ItemLineFits(key, value))
        return false;

    // Every line from the top, as the readers see it: the first line for the
    // key must lie in the section, or come after the section's first header. A header never
    // matches, as no key starts with "[".
    LineWalk walk(text);
    SpannedLine read;
    bool inSection = false;
    bool inFirstSection = false;
    bool sectionFound = false;
    std::uint64_t insertAt = 0;
    while (walk.Next(read)) {
        if (read.text.empty()) continue;
        std::string_view name;
        if (SectionName(read.text, name)) {
            inSection = MatchIniKey(name, wanted);
            inFirstSection = inSection && !sectionFound;
            if (inFirstSection) {
                sectionFound = true;
                insertAt = read.next;
            }
            continue;
        }
        if (MatchIniKey(SplitIniLine(read.text).key, requested)) {
            if (inSection) {
                Change(read.start, read.next, {key, kProfileSeparator, value, walk.LineEndOf(read)},
                       line, change);
                // No later line for the key may read another value.
                const bool otherAhead =
                    walk.Next(read) && OtherValueFrom(walk, read, requested, value);
                return !otherAhead && !text.Failed();
            }
            // Outside the section: the readers would meet this line first, unless the
            // section stands before it and the new line goes in there; even then
            // it, and any later line for the key, must read the new value.
            if (!sectionFound || OtherValueFrom(walk, read, requested, value)) return false;
            break;
        }
        if (inFirstSection && read.text.find(kSplitByte) != std::string_view::npos)
            insertAt = read.next;
    }

    if (sectionFound) {
        Change(insertAt, insertAt,
               {BreakBefore(walk, insertAt), key, kProfileSeparator, value, kLineEnd}, line,
               change);
        return !text.Failed();
    }
    // A new section goes at the end of what the readers read, before any end-of-file mark.
    const std::uint64_t end = walk.Offset();
    if (SectionAfterMark(text, end, wanted)) return false;
    Change(end, end,
           {BreakBefore(walk, end), "[", section, "]", kLineEnd, key, kProfileSeparator, value,
            kLineEnd},
           line, change);
    return !text.Failed();
}

} // namespace tessamere
