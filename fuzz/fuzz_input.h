// How the fuzz targets read their input, and how they report a broken rule.
//
// Layout: one options byte, then records up to the first NUL, then the file
// bytes. Records are separated by 0x1F; a record's first byte picks its type
// code, and 0x1E splits the rest into key and value text (writers only).
#pragma once

#include "tessamere.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tessamere::fuzz {

struct Record {
    IniValueType type = IniInt;
    std::string key;
    std::string value;
};

struct Input {
    std::uint8_t options = 0;
    std::vector<Record> records;
    std::string file;
};

Input ParseInput(const std::uint8_t *data, std::size_t size);

// The caller storage a writer reads for a record: the value's first byte (0
// when empty); its number when it is decimal text, else its first four bytes;
// or its zero-terminated text.
std::string ValueStorage(const Record &record);

bool Listed(IniValueType type);

// The value text the writers make of a record's storage: "True"/"False",
// decimal, the text itself; empty for an unlisted type code.
std::string ValueText(IniValueType type, const std::string &storage);

// A settings file path in a scratch folder of the process, and that folder.
const std::string &SettingsPath();
const std::string &ScratchFolder();
// Names in the scratch folder other than the settings file.
std::vector<std::string> StrayFiles();

// Ends the run with a report when `faults` is not empty.
void Require(const std::vector<std::string> &faults);
void Require(bool holds, const std::string &what);

} // namespace tessamere::fuzz
