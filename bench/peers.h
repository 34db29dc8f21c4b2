// The same work done with the libraries a user would pick instead: inih,
// SimpleIni, iniparser and GLib's GKeyFile, each used the way its
// documentation shows. None echoes.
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

// SimpleIni: LoadFile, then GetValue of each key in "System Setup". Returns
// how many were met.
int SimpleIniFindAll(const char *path, const std::vector<std::string> &keys,
                     std::vector<std::string> &values);

// SimpleIni: LoadFile, SetValue of `key` in "System Setup", SaveFile.
bool SimpleIniSet(const char *path, const char *key, const char *value);

// SimpleIni: SetValue of every key in a fresh "System Setup", SaveFile.
bool SimpleIniWriteAll(const char *path, const std::vector<std::string> &keys,
                       const std::vector<std::string> &values);

// iniparser: iniparser_load, then iniparser_getstring of "System
// Setup:`key`" (case ignored).
bool IniparserFind(const char *path, const char *key, std::string &value);

// iniparser: one iniparser_load, then iniparser_getstring of each key.
int IniparserFindAll(const char *path, const std::vector<std::string> &keys,
                     std::vector<std::string> &values);

// iniparser: iniparser_set of every key in a fresh dictionary's "System
// Setup", then iniparser_dump_ini to the file opened with fopen (no fsync; it
// has no save call of its own).
bool IniparserWriteAll(const char *path, const std::vector<std::string> &keys,
                       const std::vector<std::string> &values);

// GKeyFile: g_key_file_load_from_file, then g_key_file_get_value of `key` in
// "System Setup" (the raw value: get_string would refuse the backslashes of
// a Windows path).
bool KeyFileFind(const char *path, const char *key, std::string &value);

// GKeyFile: one load, then g_key_file_get_value of each key.
int KeyFileFindAll(const char *path, const std::vector<std::string> &keys,
                   std::vector<std::string> &values);

// GKeyFile: g_key_file_set_value of every key in a fresh key file, then
// g_key_file_save_to_file (g_file_set_contents: a temporary file, fsync when
// it replaces a non-empty file, rename; the folder is not flushed).
bool KeyFileWriteAll(const char *path, const std::vector<std::string> &keys,
                     const std::vector<std::string> &values);

} // namespace bench
