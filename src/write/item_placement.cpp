#include "item_placement.h"

#include "item_lines.h"

#include <initializer_list>

namespace tessamere {

namespace {

// CR, LF and the end-of-file mark would end a written line or the file early.
bool BreaksLine(std::string_view text) {
    return text.find_first_of(kLineBreakingBytes) != std::string_view::npos;
}

// A header of `section` after the end-of-file mark at `mark`: the readers never
// see it, while other writers of this format would write there.
bool SectionAfterMark(std::string_view bytes, std::size_t mark, std::string_view section) {
    while (mark < bytes.size()) {
        LineWalk walk(bytes.substr(mark + 1));
        SpannedLine line;
        std::string_view name;
        while (walk.Next(line))
            if (SectionName(line.text, name) && MatchIniKey(name, section)) return true;
        mark += 1 + walk.Offset();
    }
    return false;
}

// `text` with its bytes [from, to) replaced by `pieces`.
void Splice(std::string_view text, std::size_t from, std::size_t to,
            std::initializer_list<std::string_view> pieces, std::string &out) {
    std::size_t size = text.size() - (to - from);
    for (std::string_view piece : pieces)
        size += piece.size();
    out.clear();
    out.reserve(size);
    out.append(text.substr(0, from));
    for (std::string_view piece : pieces)
        out.append(piece);
    out.append(text.substr(to));
}

// A line end to put before a line inserted at `at`, when the line before it has none.
std::string_view BreakBefore(std::string_view text, std::size_t at) {
    return at > 0 && text[at - 1] != '\n' ? kLineEnd : std::string_view();
}

} // namespace

bool ItemLineFits(std::string_view key, std::string_view value) {
    return !BreaksLine(key) && key.find(kSplitByte) == std::string_view::npos &&
           !TrimSpaces(key).starts_with('[') && !BreaksLine(value) &&
           key.size() + kProfileSeparator.size() + value.size() <= kMaxLineLength;
}

bool PlaceItem(std::string_view text, std::string_view section, std::string_view key,
               std::string_view value, std::string &out) {
    const std::string_view requested = TrimSpaces(key);
    const std::string_view wanted = TrimSpaces(section);
    if (BreaksLine(section) || section.find(']') != std::string_view::npos ||
        !ItemLineFits(key, value))
        return false;

    // Every line from the top, as the readers see it: the first line for the
    // key must lie in the section, or come after the section's first header. A header never
    // matches, as no key starts with "[".
    LineWalk walk(text);
    SpannedLine line;
    bool inSection = false;
    bool inFirstSection = false;
    bool sectionFound = false;
    std::size_t insertAt = 0;
    while (walk.Next(line)) {
        if (line.text.empty()) continue;
        std::string_view name;
        if (SectionName(line.text, name)) {
            inSection = MatchIniKey(name, wanted);
            inFirstSection = inSection && !sectionFound;
            if (inFirstSection) {
                sectionFound = true;
                insertAt = line.next;
            }
            continue;
        }
        if (MatchIniKey(SplitIniLine(line.text).key, requested)) {
            if (inSection) {
                Splice(text, line.start, line.next,
                       {key, kProfileSeparator, value, walk.LineEndOf(line)}, out);
                return true;
            }
            // Outside the section: the readers would meet this line first, unless the
            // section stands before it and the new line goes in there.
            if (!sectionFound) return false;
            break;
        }
        if (inFirstSection && line.text.find(kSplitByte) != std::string_view::npos)
            insertAt = line.next;
    }

    if (sectionFound) {
        Splice(text, insertAt, insertAt,
               {BreakBefore(text, insertAt), key, kProfileSeparator, value, kLineEnd}, out);
        return true;
    }
    // A new section goes at the end of what the readers read, before any end-of-file mark.
    const std::size_t end = walk.Offset();
    if (SectionAfterMark(text, end, wanted)) return false;
    Splice(text, end, end,
           {BreakBefore(text, end), "[", section, "]", kLineEnd, key, kProfileSeparator, value,
            kLineEnd},
           out);
    return true;
}

} // namespace tessamere
