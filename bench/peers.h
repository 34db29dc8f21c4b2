// The same work done with the libraries a user would pick instead: inih and
// SimpleIni, each used the way its documentation shows. Neither echoes.
#pragma once

#include <string>
#include <vector>

namespace bench {

// inih: parses the whole file, keeping the value of the first line whose name
// is `key` (case ignored). Returns whether it was met.
bool InihFind(const char *path, const char *key, std::string &value);

// inih: one parse of the whole file, taking the keys in the order given as
// their lines come. Returns how many were met.
int InihFindInOrder(const char *path, const std::vector<std::string> &keys,
                    std::vector<std::string> &values);

// SimpleIni: LoadFile, then GetValue of `key` in "System Setup".
bool SimpleIniFind(const char *path, const char *key, std::string &value);

// SimpleIni: LoadFile, SetValue of `key` in "System Setup", SaveFile.
bool SimpleIniSet(const char *path, const char *key, const char *value);

// SimpleIni: SetValue of every key in a fresh "System Setup", SaveFile.
bool SimpleIniWriteAll(const char *path, const std::vector<std::string> &keys,
                       const std::vector<std::string> &values);

} // namespace bench
