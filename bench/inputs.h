// The settings files the comparisons read, generated afresh for each run.
#pragma once

#include "tessamere.h"

#include <cstdint>
#include <string>

namespace bench {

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
void WriteSettingsFileOfSize(const std::string &path, std::uint64_t bytes);

} // namespace bench
