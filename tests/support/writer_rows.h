// The two writers as the host tests and the unit tests both drive them, and
// what each makes of kOld, or of a missing file, storing 42 as Speed.
#pragma once

#include <string>

namespace tessamere::test {

inline const std::string kOld = "[System Setup]\r\nKeep = 1\r\n";

struct WriterRow {
    const char *name;
    const char *fromOld;  // the new content over kOld
    const char *fromNone; // the new content of a file that was missing
};

inline constexpr WriterRow kWholeFileWriter = {"WriteIniData", "[System Setup]\r\nSpeed = 42\r\n",
                                               "[System Setup]\r\nSpeed = 42\r\n"};
inline constexpr WriterRow kItemWriter = {"WriteIniItemData",
                                          "[System Setup]\r\nKeep = 1\r\nSpeed= 42\r\n",
                                          "[System Setup]\r\nSpeed= 42\r\n"};

} // namespace tessamere::test
