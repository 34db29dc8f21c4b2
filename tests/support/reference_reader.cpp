/*
 * Models the readers in simple steps: the file is reduced to its characters, cut into lines, and
 * each line is split, matched and turned into stored bytes and echo text. The two read functions
 * differ in position: one looks for a single key from the top, the other carries its place from
 * record to record and goes back to the top after a miss. No state outlives a call.
 */
#include "reference_reader.h"

#include <cstring>

namespace tessamere::test::reference {

namespace {

// The format's rules as this model states them: the longest line text and the
// bytes trimmed from both ends of a key or value part.
constexpr std::size_t kMaxLine = 1023;
// A tab is not trimmed and stays part of a key or string, though Integer skips it before a number.
constexpr std::string_view kTrimmed = " ";

bool Trimmed(char byte) {
    return kTrimmed.find(byte) != std::string_view::npos;
}

// The characters of a file after the read rules: reading stops at 0x1A, and a
// CR right before an LF is dropped.
std::string Characters(std::string_view file) {
    std::string text;
    for (std::size_t i = 0; i < file.size(); ++i) {
        char byte = file[i];
        if (byte == 0x1A) break;
        // Only the CR next to the LF goes: "a\r\r\n" becomes "a\r\n", and a CR at the very end of
        // the file stays.
        if (byte == '\r' && i + 1 < file.size() && file[i + 1] == '\n') continue;
        text += byte;
    }
    return text;
}

// Folds ASCII letters only, whatever the locale, so bytes from 0x80 up must match exactly.
char Lower(char byte) {
    return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
}

bool SameFolded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// Text without digits gives 0, and digits end at the first other byte: "12x" gives 12. Large
// numbers wrap modulo 2^32, so "4294967297" gives 1.
std::int32_t Integer(std::string_view text) {
    std::size_t i = 0;
    auto white = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    };
    while (i < text.size() && white(text[i]))
        ++i;
    bool minus = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) minus = text[i++] == '-';
    std::uint64_t total = 0;
    // Reducing at each digit keeps `total` below 2^32, so the multiplication by ten cannot
    // overflow 64 bits.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        total = (total * 10 + static_cast<std::uint64_t>(text[i++] - '0')) % (1ull << 32);
    // "-1" becomes 4294967295, whose bits read as -1 below. The outer modulo is for "-0", where
    // the subtraction gives 2^32 itself.
    if (minus) total = ((1ull << 32) - total) % (1ull << 32);
    std::uint32_t bits = static_cast<std::uint32_t>(total);
    std::int32_t number;
    std::memcpy(&number, &bits, sizeof number);
    return number;
}

} // namespace

std::vector<std::string> Lines(std::string_view file) {
    std::string text = Characters(file);
    std::vector<std::string> lines;
    std::size_t i = 0;
    while (i < text.size()) {
        std::string taken;
        // A text of exactly 1023 bytes followed by a line feed is not over-long: the branch below
        // takes the feed and skips nothing.
        while (i < text.size() && text[i] != '\n' && taken.size() < kMaxLine)
            taken += text[i++];
        if (i < text.size() && text[i] == '\n') {
            ++i;
        } else if (i < text.size()) {
            // Over-long: skip the rest of the line and its line end.
            while (i < text.size() && text[i] != '\n')
                ++i;
            if (i < text.size()) ++i;
        }
        // The cut comes after the length limit, so bytes behind a zero still count towards 1023,
        // and a line starting with a zero becomes empty.
        std::size_t nul = taken.find('\0');
        if (nul != std::string::npos) taken.resize(nul);
        lines.push_back(taken);
    }
    return lines;
}

std::string Trim(std::string_view text) {
    std::size_t first = 0, last = text.size();
    while (first < last && Trimmed(text[first]))
        ++first;
    while (last > first && Trimmed(text[last - 1]))
        --last;
    return std::string(text.substr(first, last - first));
}

// The first '=' divides the line: "a = b = c" gives "a" and "b = c". Without one, the whole
// trimmed line serves as both key and value.
Parts Split(std::string_view line) {
    for (std::size_t i = 0; i < line.size(); ++i)
        if (line[i] == '=') return {Trim(line.substr(0, i)), Trim(line.substr(i + 1))};
    return {Trim(line), Trim(line)};
}

bool Matches(std::string_view keyPart, std::string_view key) {
    return SameFolded(keyPart, Trim(key));
}

std::optional<std::string> Stored(std::string_view text, IniValueType type) {
    switch (type) {
    case IniBool:
        return std::string(1, SameFolded(text, "true") ? '\1' : '\0');
    case IniInt: {
        std::int32_t number = Integer(text);
        return std::string(reinterpret_cast<const char *>(&number), sizeof number);
    }
    case IniString:
        return std::string(text) + '\0';
    default:
        return std::nullopt;
    }
}

// `stored` must come from Stored with the same type: the code reads its bytes unchecked and drops
// the final zero of a string.
std::string EchoOf(IniValueType type, const std::string &stored) {
    switch (type) {
    case IniBool:
        return stored[0] != 0 ? "1\n" : "0\n";
    case IniInt: {
        std::int32_t number;
        std::memcpy(&number, stored.data(), sizeof number);
        return std::to_string(number) + "\n";
    }
    default:
        return stored.substr(0, stored.size() - 1) + "\n";
    }
}

Outcome ReadItem(std::string_view file, const Request &request) {
    Outcome outcome;
    outcome.stored.resize(1);
    for (const std::string &line : Lines(file)) {
        if (line.empty()) continue;
        Parts parts = Split(line);
        if (!Matches(parts.key, request.key)) continue;
        outcome.stored[0] = Stored(parts.value, request.type);
        if (outcome.stored[0]) outcome.echo = EchoOf(request.type, *outcome.stored[0]);
        // The first match decides, even when its type is unlisted and nothing is stored or echoed.
        break;
    }
    return outcome;
}

// A miss leaves `index` where it is and asks for a rewind, so the same record is tried again from
// the top; a second miss moves on. A missing record 0 thus echoes its "0: key = " line twice. The
// rewind is still pending then, so record 1 starts from the top and gets one try only.
Outcome ReadItems(std::string_view file, const std::vector<Request> &requests, std::int32_t count) {
    Outcome outcome;
    outcome.stored.resize(requests.size());
    std::vector<std::string> lines = Lines(file);
    std::size_t next = 0;
    bool rewindPending = false, rewound = false;
    for (std::int32_t index = 0; index < count;) {
        const Request &request = requests[static_cast<std::size_t>(index)];
        if (rewindPending) {
            next = 0;
            rewound = true;
            rewindPending = false;
        }
        outcome.echo += std::to_string(index) + ": " + request.key + " = ";
        bool found = false;
        while (next < lines.size()) {
            const std::string &line = lines[next++];
            if (line.empty()) continue;
            Parts parts = Split(line);
            if (!Matches(parts.key, request.key)) continue;
            std::optional<std::string> stored = Stored(parts.value, request.type);
            // For an unlisted type the line is used up but no text or line end is echoed, so the
            // next record's echo continues on the same line.
            if (stored) {
                outcome.stored[static_cast<std::size_t>(index)] = stored;
                outcome.echo += EchoOf(request.type, *stored);
            }
            found = true;
            break;
        }
        if (found) {
            rewound = false;
            ++index;
        } else {
            rewindPending = true;
            if (rewound) ++index;
            outcome.echo += "Can't find this keyline\n";
        }
    }
    return outcome;
}

} // namespace tessamere::test::reference
