// Both writers as the unit tests call them: each stores Speed = 42 in the
// file at `path`, the whole-file writer with its echo captured.
#pragma once

#include "../support/scratch.h"
#include "../support/writer_rows.h"
#include "tessamere.h"

#include <cstdint>

namespace tessamere::test {

inline std::int32_t gValue = 42;

inline IniResult WriteWhole(const char *path) {
    IniItem item{"Speed", &gValue, IniInt};
    IniResult result = -1;
    CaptureStdout([&] { result = WriteIniData(path, &item, 1); });
    return result;
}

inline IniResult WriteOne(const char *path) {
    return WriteIniItemData(path, "Speed", &gValue, IniInt);
}

// A writer with the content it leaves (WriterRow) and its call.
struct Writer : WriterRow {
    IniResult (*call)(const char *path);
};

inline const Writer kWriters[] = {{kWholeFileWriter, WriteWhole}, {kItemWriter, WriteOne}};

} // namespace tessamere::test
