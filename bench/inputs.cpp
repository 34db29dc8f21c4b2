/*
 * Generates settings files and matching records by rule from a line index alone, so a line's key,
 * value and type can be worked out again without reading a file. WriteLines puts LineText's lines
 * into a file, and Batch builds records for chosen lines of the mixed shape, with storage and
 * expected values. ItemsOf goes the other way and cuts a file's text into records. Records hold
 * pointers into a Batch or into that text, which must outlive them.
 */
#include "inputs.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace bench {

namespace {

// Sixteen entries, a number that the remainders below repeat. "Timeout" alone begins with T, the
// letter the absent key shares.
constexpr const char *kWords[] = {"Timeout", "Retries", "Name",  "Port", "Host",  "Debug",
                                  "Level",   "Path",    "Mode",  "Rate", "Color", "Width",
                                  "Height",  "Queue",   "Limit", "Scale"};

std::string LineText(long index, Shape shape) {
    switch (shape) {
    case Shape::Short:
        // Index 1005 gives "Q5=5": remainder 13 picks "Queue", and 1005 % 1000 and 1005 % 10 are
        // both 5.
        return kWords[index % 16][0] + std::to_string(index % 1000) + "=" +
               std::to_string(index % 10) + "\r\n";
    case Shape::Long:
        return GeneratedKey(index) + " = C:\\Program Files\\Tool\\" + std::string(160, 'x') +
               "\\part" + std::to_string(index) + ".bin\r\n";
    case Shape::SharedLetter:
        return "Timeout" + std::to_string(index) + " = " + GeneratedValue(index) + "\r\n";
    case Shape::Mixed:
        break;
    }
    return GeneratedKey(index) + " = " + GeneratedValue(index) + "\r\n";
}

// Writes the header, then lines from index 0 on while `more` says so.
template <typename More>
void WriteLines(const std::string &path, More more, Shape shape = Shape::Mixed) {
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot create " + path);
    std::string chunk = "[System Setup]\r\n";
    std::uint64_t written = 0;
    for (long index = 0; more(index, written + chunk.size()); ++index) {
        chunk += LineText(index, shape);
        // Written in pieces of about 1 MiB, so that a file of 1 GiB never lies in memory as a
        // whole; more is told the unwritten piece's size as well.
        if (chunk.size() >= (1 << 20)) {
            written += std::fwrite(chunk.data(), 1, chunk.size(), file);
            chunk.clear();
        }
    }
    written += std::fwrite(chunk.data(), 1, chunk.size(), file);
    // Closing writes what stdio still holds, so a full disk may show only here.
    if (std::fclose(file) != 0) throw std::runtime_error("cannot write " + path);
}

} // namespace

const char *ShapeName(Shape shape) {
    switch (shape) {
    case Shape::Short:
        return "short lines";
    case Shape::Long:
        return "long lines (~200 bytes)";
    case Shape::SharedLetter:
        return "every key starts with the key's letter";
    case Shape::Mixed:
        break;
    }
    return "mixed lines";
}

std::string GeneratedKey(long index) {
    return kWords[index % 16] + std::to_string(index);
}

std::string GeneratedValue(long index) {
    if (index % 2 == 0) return std::to_string(index * 7919 % 100000);
    return "C:\\Program Files\\Tool\\data\\part" + std::to_string(index) + ".bin";
}

IniValueType GeneratedType(long index) {
    return index % 2 == 0 ? IniInt : IniString;
}

void WriteSettingsFile(const std::string &path, long lineCount) {
    WriteLines(path, [&](long index, std::uint64_t) { return index < lineCount; });
}

void WriteSettingsFileOfSize(const std::string &path, std::uint64_t bytes, Shape shape) {
    WriteLines(
        path, [&](long, std::uint64_t size) { return size < bytes; }, shape);
}

Batch::Batch(long count)
    : Batch([count] {
          std::vector<long> all;
          for (long i = 0; i < count; ++i)
              all.push_back(i);
          return all;
      }()) {}

Batch::Batch(std::vector<long> lineIndexes)
    : lines(std::move(lineIndexes)), numbers(lines.size()), texts(lines.size()) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        keys.push_back(GeneratedKey(lines[i]));
        values.push_back(GeneratedValue(lines[i]));
        if (GeneratedType(lines[i]) == IniInt) numbers[i] = std::stoi(values[i]);
        std::copy(values[i].begin(), values[i].end(), texts[i].begin());
        texts[i][values[i].size()] = 0;
    }
    // A second loop because the records point into keys, numbers and texts: a later push_back into
    // keys could move the strings. For the same reason the records of a copied Batch would point
    // into the first one.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        void *storage = GeneratedType(lines[i]) == IniInt ? static_cast<void *>(&numbers[i])
                                                          : static_cast<void *>(texts[i].data());
        items.push_back({keys[i].c_str(), storage, GeneratedType(lines[i])});
    }
}

void Batch::Clear() {
    // Neither filler occurs in a generated line: numbers are 0 or more, and paths are not empty.
    for (auto &number : numbers)
        number = -1;
    for (auto &text : texts)
        text[0] = 0;
}

bool Batch::Holds(std::size_t i) const {
    return GeneratedType(lines[i]) == IniInt ? std::to_string(numbers[i]) == values[i]
                                             : values[i] == texts[i].data();
}

std::vector<std::string> Batch::Echoes() const {
    std::vector<std::string> echoes;
    for (std::size_t i = 0; i < lines.size(); ++i)
        echoes.push_back(std::to_string(i) + ": " + keys[i] + " = " + values[i] + "\n");
    return echoes;
}

std::vector<IniItem> ItemsOf(std::string &text, std::vector<std::string> *echoes) {
    std::vector<IniItem> items;
    // Without a line feed find gives npos, and adding 1 wraps round to 0.
    std::size_t at = text.find('\n') + 1; // past the header
    while (at < text.size()) {
        std::size_t end = text.find("\r\n", at);
        std::size_t equals = text.find(" = ", at);
        // Also ends at a line without " = ": equals then lies in a later line or is npos, both
        // greater than end.
        if (end == std::string::npos || equals > end) break;
        if (echoes) echoes->push_back(text.substr(equals + 3, end - equals - 3) + "\n");
        // The terminator takes the place of the space before the equals sign, so key and value
        // become C strings without a copy.
        text[equals] = 0;
        text[end] = 0;
        items.push_back({&text[at], &text[equals + 3], IniString});
        at = end + 2;
    }
    return items;
}

} // namespace bench
