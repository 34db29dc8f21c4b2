// The settings files the comparisons read, generated afresh for each run.
#pragma once

#include "tessamere.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// The line shapes of the generated files: Mixed, the default, is described
// below; Short lines are a letter, a number, "=" and a digit; Long lines carry
// a value of about 200 bytes; SharedLetter lines all start with the absent
// key's first letter.
enum class Shape { Mixed, Short, Long, SharedLetter };

const char *ShapeName(Shape shape);

// Line `index` of a generated file: a key made of one of sixteen words and the
// index, and a value that is a number on even lines and a path on odd ones.
std::string GeneratedKey(long index);
std::string GeneratedValue(long index);
IniValueType GeneratedType(long index);

// A key that no generated line holds, sharing its first letter with one line
// in sixteen.
inline constexpr const char *kAbsentKey = "Threshold";

// Writes "[System Setup]" and lines 0 to `lineCount` - 1, CR LF ended.
void WriteSettingsFile(const std::string &path, long lineCount);

// Writes "[System Setup]" and as many lines as make the file `bytes` long or a
// line longer.
void WriteSettingsFileOfSize(const std::string &path, std::uint64_t bytes,
                             Shape shape = Shape::Mixed);

// The records of a batch over some generated lines, with storage for each;
// the storage holds the lines' values, as a writer needs them.
struct Batch {
    std::vector<long> lines;
    std::vector<IniItem> items;
    std::vector<std::string> keys;
    std::vector<std::string> values;
    std::vector<std::int32_t> numbers;
    std::vector<std::array<char, IniLineCapacity>> texts;

    // Lines 0 to count - 1.
    explicit Batch(long count);
    explicit Batch(std::vector<long> lineIndexes);

    // Clears the storage, so that a read must fill it again.
    void Clear();
    // Whether record i holds its line's value.
    bool Holds(std::size_t i) const;
    // The batch read's echo lines when every record is found.
    std::vector<std::string> Echoes() const;
};

// A generated file's lines as string records, keys and values cut out of
// `text` in place (its header line skipped); each value's echo line is added
// to `echoes` when one is given.
std::vector<IniItem> ItemsOf(std::string &text, std::vector<std::string> *echoes = nullptr);

} // namespace bench
