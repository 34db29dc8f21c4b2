// Names for the temporary files the writers create beside a settings file.
#pragma once

#include <string>

namespace tessamere {

// The next name to try for a temporary file beside `target`: hidden (a dot
// before the target's own name), ending in ".tmp", and made unique across
// threads and processes by a counter and the numbers `first` and `second`
// (random where the platform has a source of randomness). `separators` are
// the characters that end a folder part of the path.
std::string TemporaryName(const std::string &target, const char *separators, unsigned long first,
                          unsigned long second);

} // namespace tessamere
