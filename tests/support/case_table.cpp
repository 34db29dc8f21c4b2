/*
 * Turns a line-based text table into test cases, runs a case against the library's exported calls
 * and reports each mismatch as a text. ParseCases splits a line into tokens and then opens a case,
 * expands a row into three cases, or adds to the case opened last. RunCase lays out the file and
 * the value buffers, makes one call inside the echo capture, and compares result, stored values,
 * echo and file with the case. Errors in the table throw, while unmet expectations come back as a
 * list that is empty on success. Buffers for reads start filled with kUntouched, which is how
 * Describe tells written bytes from unwritten ones.
 */
#include "case_table.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace tessamere::test {

namespace {

// The quoted flag keeps bare words apart from texts of the same spelling: null is a null pointer,
// "null" a four-letter key.
struct Token {
    std::string text;
    bool quoted = false;
};

[[noreturn]] void Fail(int line, const std::string &what) {
    throw std::runtime_error("case table line " + std::to_string(line) + ": " + what);
}

// Each pass starts on a character not yet looked at. A bare word runs to the next blank, and only
// a leading quote starts a text. The line `stored "a"*3 5` gives the bare word stored, the quoted
// text aaa and the bare word 5.
std::vector<Token> Tokenize(const std::string &line, int number) {
    std::vector<Token> tokens;
    for (std::size_t at = 0; at < line.size();) {
        if (line[at] == ' ' || line[at] == '\t') {
            ++at;
            continue;
        }
        Token token;
        if (line[at] != '"') {
            std::size_t end = line.find_first_of(" \t", at);
            if (end == std::string::npos) end = line.size();
            token.text = line.substr(at, end - at);
            at = end;
            tokens.push_back(token);
            continue;
        }
        token.quoted = true;
        // Starts just past the opening quote and stops on the closing one, which the ++at after
        // the loop steps over.
        for (++at;; ++at) {
            if (at >= line.size()) Fail(number, "unterminated text");
            char c = line[at];
            if (c == '"') break;
            if (c != '\\') {
                token.text += c;
                continue;
            }
            if (++at >= line.size()) Fail(number, "escape at end of line");
            switch (line[at]) {
            case 'r':
                token.text += '\r';
                break;
            case 'n':
                token.text += '\n';
                break;
            case 't':
                token.text += '\t';
                break;
            case '0':
                // Appended as a single char, so the text can hold NUL bytes inside it; a string
                // literal would add nothing here.
                token.text += '\0';
                break;
            case '\\':
                token.text += '\\';
                break;
            case '"':
                token.text += '"';
                break;
            case 'x': {
                // `at` stands on the x and both digits must lie within the line. For \x41 the byte
                // is 65; moving on by 2 leaves `at` on the last digit, and the loop's own step
                // passes it.
                if (at + 2 >= line.size()) Fail(number, "short \\x escape");
                token.text += static_cast<char>(std::stoi(line.substr(at + 1, 2), nullptr, 16));
                at += 2;
                break;
            }
            default:
                Fail(number, "unknown escape");
            }
        }
        ++at;
        // "text"*N stands for the text N times over.
        if (at < line.size() && line[at] == '*') {
            std::size_t end = line.find_first_of(" \t", at);
            if (end == std::string::npos) end = line.size();
            int times = std::stoi(line.substr(at + 1, end - at - 1));
            // The copy is needed because token.text grows in the loop. With "ab"*3 the loop runs
            // for k = 1 and 2 and gives ababab; it can't go below one copy, so zero times is
            // handled by clearing.
            std::string piece = token.text;
            for (int k = 1; k < times; ++k)
                token.text += piece;
            if (times == 0) token.text.clear();
            at = end;
        }
        tokens.push_back(token);
    }
    return tokens;
}

// The quoted texts from `from` on, joined.
std::string Joined(const std::vector<Token> &tokens, std::size_t from, int number) {
    // With no tokens left the result is empty, so a bare `file` line still means an existing,
    // empty file, unlike a case with no `file` line at all.
    std::string text;
    for (std::size_t i = from; i < tokens.size(); ++i) {
        if (!tokens[i].quoted) Fail(number, "expected quoted text");
        text += tokens[i].text;
    }
    return text;
}

IniValueType ParseType(const Token &token, int number) {
    if (token.text == "bool") return IniBool;
    if (token.text == "int") return IniInt;
    if (token.text == "string") return IniString;
    // A number is taken as the type's value, which lets a case pass a type that has no word here.
    // Text that stol can't convert is reported with its table line.
    try {
        return static_cast<IniValueType>(std::stol(token.text));
    } catch (...) {
        Fail(number, "bad type " + token.text);
    }
}

// Serves for keys and for written values. An absent result becomes a null pointer in RunCase,
// while an unquoted word other than null, such as the number 5, is taken as its text.
std::optional<std::string> KeyOrNull(const Token &token) {
    if (!token.quoted && token.text == "null") return std::nullopt;
    return token.text;
}

// Expects `call KIND`, then for batch and writeall an optional `count N`, then the items: key and
// type for reads, key, type and value for writes. So `call write "A" int 5` yields one item of
// three tokens.
void ParseCall(Case &c, const std::vector<Token> &t, int number) {
    const std::string &kind = t.at(1).text;
    std::size_t at = 2;
    bool writes = false;
    if (kind == "read") {
        c.call = Call::Read;
    } else if (kind == "batch") {
        c.call = Call::Batch;
    } else if (kind == "write") {
        c.call = Call::Write, writes = true;
    } else if (kind == "writeall") {
        c.call = Call::WriteAll, writes = true;
    } else {
        Fail(number, "unknown call " + kind);
    }
    if ((c.call == Call::Batch || c.call == Call::WriteAll) && at < t.size() &&
        t[at].text == "count") {
        // A given count may differ from the number of items listed; without one, RunCase passes
        // the number of items.
        c.count = std::stoi(t.at(at + 1).text);
        at += 2;
    }
    const std::size_t width = writes ? 3 : 2;
    for (; at < t.size(); at += width) {
        // Catches a cut-off last item: a read with three tokens after its kind takes two, then
        // finds only one of the next two.
        if (at + width > t.size()) Fail(number, "incomplete item");
        CaseItem item;
        item.key = KeyOrNull(t[at]);
        item.type = ParseType(t[at + 1], number);
        if (writes) item.value = KeyOrNull(t[at + 2]);
        c.items.push_back(item);
    }
}

// A row of the line table: `row NAME "LINE" bool B int I string "S"`, or
// `row NAME "LINE" unmatched`. It stands for three single reads of the row
// key, one per type, in a file of that one line: each stores its value and
// echoes it on a line of its own; an unmatched line is left untouched and silent.
void ExpandRow(std::vector<Case> &cases, const std::optional<std::string> &key,
               const std::vector<Token> &t, int number) {
    if (!key) Fail(number, "row before any rowkey");
    if (t.size() < 3 || !t[2].quoted) Fail(number, "row needs a name and a quoted line");
    const bool unmatched = t.size() == 4 && t[3].text == "unmatched" && !t[3].quoted;
    // Nine tokens are the word row, the name, the line, and three pairs of type word and value.
    if (!unmatched && t.size() != 9) Fail(number, "row needs bool, int and string values");
    const struct {
        const char *word;
        IniValueType type;
    } kTypes[] = {{"bool", IniBool}, {"int", IniInt}, {"string", IniString}};
    for (std::size_t k = 0; k < 3; ++k) {
        Case c;
        c.name = t[1].text + "-" + kTypes[k].word;
        c.line = number;
        c.file = t[2].text + "\r\n";
        c.items.push_back({*key, kTypes[k].type, std::nullopt});
        // For an unmatched line `stored` and `echo` stay empty, and RunCase takes a missing stored
        // entry as "untouched".
        if (!unmatched) {
            // The pairs start at token 3: bool sits at 3 and 4, int at 5 and 6, string at 7 and 8.
            const Token &word = t[3 + 2 * k];
            const Token &value = t[4 + 2 * k];
            // Texts are quoted, numbers are not.
            if (word.quoted || word.text != kTypes[k].word || value.quoted != (k == 2))
                Fail(number, std::string("expected ") + kTypes[k].word + " and its value");
            c.stored.push_back(value.text);
            c.echo = value.text + "\n";
        }
        cases.push_back(c);
    }
}

} // namespace

std::vector<Case> ParseCases(const std::string &text) {
    std::vector<Case> cases;
    std::optional<std::string> rowKey; // the key that the rows read
    bool caseOpen = false;             // a case's lines may follow
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // getline removes only the line feed, so a table with CR LF line ends would otherwise keep
        // a CR in its last token.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::size_t first = line.find_first_not_of(" \t");
        // Skipping blank lines here also ensures that Tokenize returns at least one token, which
        // t[0] below relies on.
        if (first == std::string::npos || line[first] == '#') continue;
        std::vector<Token> t = Tokenize(line, number);
        const std::string &word = t[0].text;
        if (word == "case") {
            cases.push_back({});
            cases.back().name = t.at(1).text;
            cases.back().line = number;
            caseOpen = true;
            continue;
        }
        if (word == "rowkey") {
            if (t.size() != 2 || !t[1].quoted) Fail(number, "rowkey needs one quoted key");
            rowKey = t[1].text;
            caseOpen = false;
            continue;
        }
        if (word == "row") {
            ExpandRow(cases, rowKey, t, number);
            // The last case is now one made from the row; closing it stops later lines from
            // changing that case by mistake.
            caseOpen = false;
            continue;
        }
        if (!caseOpen) Fail(number, "no case started");
        Case &c = cases.back();
        if (word == "file") {
            // Repeated `file` lines add up, so a long file can be spread over several lines of the
            // table.
            c.file = c.file.value_or("") + Joined(t, 1, number);
        } else if (word == "path" && t.at(1).text == "null") {
            c.nullPath = true;
        } else if (word == "call") {
            ParseCall(c, t, number);
        } else if (word == "result") {
            c.result = std::stoi(t.at(1).text);
        } else if (word == "stored") {
            // One entry per item; adjacent quoted texts join into one entry.
            for (std::size_t i = 1; i < t.size(); ++i) {
                // The join works within one line only: `stored "a" "b"` is one entry, ab, while
                // two `stored` lines with one text each give two entries.
                if (i > 1 && t[i].quoted && t[i - 1].quoted)
                    c.stored.back() += t[i].text;
                else
                    c.stored.push_back(t[i].text);
            }
        } else if (word == "echo") {
            c.echo += Joined(t, 1, number);
        } else if (word == "after") {
            // Only the bare word means that no file may exist; a quoted "missing" is expected file
            // content.
            if (!t.at(1).quoted && t[1].text == "missing") {
                c.afterMissing = true;
            } else {
                c.after = c.after.value_or("") + Joined(t, 1, number);
            }
        } else {
            Fail(number, "unknown word " + word);
        }
    }
    return cases;
}

std::vector<Case> LoadCases(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return ParseCases({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
}

// Uses escapes that Tokenize reads back to the same bytes, so a reported text can be copied into a
// table.
std::string Escaped(const std::string &bytes) {
    std::string out = "\"";
    // As unsigned char a byte such as 0xFF compares as 255 and prints as two hex digits; a signed
    // char would be negative and print as eight.
    for (unsigned char c : bytes) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '"' || c == '\\')
            out += std::string("\\") + static_cast<char>(c);
        else if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else
            out += static_cast<char>(c);
    }
    return out + "\"";
}

namespace {

bool ReadFile(const std::string &path, std::string &bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

} // namespace

// Needs kStorage readable bytes that were filled with kUntouched before the call. The text
// returned is what RunCase compares with the case's stored entry.
std::string Describe(const unsigned char *storage, IniValueType type) {
    auto clean = [&](std::size_t from) {
        for (std::size_t i = from; i < kStorage; ++i)
            if (storage[i] != kUntouched) return false;
        return true;
    };
    if (clean(0)) return "untouched";
    std::string shown;
    std::size_t used = 0;
    if (type == IniBool) {
        // The raw byte is shown as a number, so a stored 2 is told apart from 1.
        shown = std::to_string(storage[0]);
        used = 1;
    } else if (type == IniInt) {
        std::int32_t number;
        std::memcpy(&number, storage, sizeof number);
        shown = std::to_string(number);
        used = sizeof number;
    } else if (type == IniString) {
        const void *end = std::memchr(storage, 0, kStorage);
        if (!end) return "an unterminated text";
        // Counts the terminator as well: abc uses 4 bytes, and all bytes from the fifth on must
        // still hold the fill.
        used = static_cast<const unsigned char *>(end) - storage + 1;
        shown = std::string(reinterpret_cast<const char *>(storage), used - 1);
    } else {
        shown = "written";
    }
    return clean(used) ? shown : shown + " (and bytes beyond it changed)";
}

// The item must have a value, since it is dereferenced unchecked; RunCase calls this only when it
// does.
void FillValue(const CaseItem &item, std::vector<unsigned char> &storage) {
    storage.assign(kStorage, 0);
    const std::string &text = *item.value;
    if (item.type == IniBool) {
        storage[0] = static_cast<unsigned char>(std::stoi(text));
    } else if (item.type == IniInt) {
        // Parsing as long long accepts numbers beyond the 32-bit range, where stoi would throw;
        // 4294967295 is passed on as -1.
        std::int32_t number = static_cast<std::int32_t>(std::stoll(text));
        std::memcpy(storage.data(), &number, sizeof number);
    } else {
        // Replaces the whole buffer, which then is exactly the text and its terminator, whether
        // shorter or longer than kStorage.
        storage.assign(text.begin(), text.end());
        storage.push_back(0);
    }
}

std::vector<std::string> RunCase(const Case &c, const Exports &exports, const std::string &path,
                                 const EchoCapture &capture) {
    // Clears what an earlier case left at this path, so that a case without `file` starts with no
    // file.
    std::remove(path.c_str());
    if (c.file) {
        // The stream closes at the end of this block, so the bytes are in the file before the
        // library opens it.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(c.file->data(), static_cast<std::streamsize>(c.file->size()));
    }
    const char *iniPath = c.nullPath ? nullptr : path.c_str();

    // Sized once and not resized later, since the items hold pointers into these buffers.
    std::vector<std::vector<unsigned char>> storage(c.items.size());
    std::vector<IniItem> items;
    for (std::size_t i = 0; i < c.items.size(); ++i) {
        const CaseItem &item = c.items[i];
        bool writes = c.call == Call::Write || c.call == Call::WriteAll;
        if (writes && item.value)
            FillValue(item, storage[i]);
        else
            storage[i].assign(kStorage, kUntouched);
        bool nullValue = writes && !item.value;
        // The data pointer is taken only after the buffer is filled, as filling may reallocate it.
        items.push_back({item.key ? item.key->c_str() : nullptr,
                         nullValue ? nullptr : storage[i].data(), item.type});
    }
    std::int32_t count = c.count.value_or(static_cast<std::int32_t>(items.size()));

    IniResult result = -1;
    std::string echo = capture([&] {
        // Batch and writeall get a null array when there are no items; read and write dereference
        // `first`, so their cases must list an item.
        const IniItem *first = items.empty() ? nullptr : items.data();
        switch (c.call) {
        case Call::Read:
            result = exports.ReadIniItemData(iniPath, first->key, first->value, first->type);
            break;
        case Call::Write:
            result = exports.WriteIniItemData(iniPath, first->key, first->value, first->type);
            break;
        case Call::Batch:
            result = exports.ReadIniData(iniPath, first, count);
            break;
        case Call::WriteAll:
            result = exports.WriteIniData(iniPath, first, count);
            break;
        }
    });

    std::vector<std::string> faults;
    if (result != c.result)
        faults.push_back("result " + std::to_string(result) + ", expected " +
                         std::to_string(c.result));
    // For the writing calls the buffers hold input, so there is nothing stored to compare.
    if (c.call == Call::Read || c.call == Call::Batch) {
        for (std::size_t i = 0; i < c.items.size(); ++i) {
            std::string expected = i < c.stored.size() ? c.stored[i] : "untouched";
            std::string got = Describe(storage[i].data(), c.items[i].type);
            if (got != expected)
                faults.push_back("item " + std::to_string(i) + " stored " + Escaped(got) +
                                 ", expected " + Escaped(expected));
        }
    }
    if (echo != c.echo) faults.push_back("echo " + Escaped(echo) + ", expected " + Escaped(c.echo));
    std::string bytes;
    bool present = ReadFile(path, bytes);
    // A case with neither `file` nor `after` expects that no file exists afterwards, so a write
    // that creates one needs an `after` line.
    if (c.afterMissing || (!c.after && !c.file)) {
        if (present) faults.push_back("file " + Escaped(bytes) + ", expected none");
    } else {
        // Without `after`, the file must still hold exactly the bytes it started with.
        std::string expected = c.after.value_or(c.file.value_or(""));
        if (!present)
            faults.push_back("no file, expected " + Escaped(expected));
        else if (bytes != expected)
            faults.push_back("file " + Escaped(bytes) + ", expected " + Escaped(expected));
    }
    return faults;
}

} // namespace tessamere::test
