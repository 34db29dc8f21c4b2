/*
 * Puts inih, SimpleIni, iniparser and GLib's key files behind plain functions that look up one
 * key, look up a list of keys, or write a file. inih streams each entry to a handler, while the
 * others load the file into a structure and query that. No state outlives a call: each one parses
 * or builds afresh, copies what it found into the caller's strings and frees the rest.
 */
#include "peers.h"

#include <SimpleIni.h>
#include <cstdio>
#include <glib.h>
#include <ini.h>
#include <iniparser.h>
#include <strings.h>

namespace bench {

namespace {

// The inih handlers ignore the section they are given; the other lookups and the writers work in
// this one only.
constexpr const char *kSection = "System Setup";

struct FindState {
    const char *key;
    std::string *value;
    bool found;
};

// The first match wins and later duplicates are passed over. Returning 1 even after a match lets
// the parse run on to the end of the file.
int FindHandler(void *user, const char *, const char *name, const char *value) {
    auto *state = static_cast<FindState *>(user);
    if (!state->found && strcasecmp(name, state->key) == 0) {
        *state->value = value;
        state->found = true;
    }
    return 1;
}

// The field next is both the index of the key awaited and the number of keys met so far.
struct InOrderState {
    const std::vector<std::string> *keys;
    std::vector<std::string> *values;
    std::size_t next;
};

// Finds a list in one pass, provided the keys stand in file order. For keys A, B and a file
// holding B then A, B is passed over while A is awaited, so the count is 1.
int InOrderHandler(void *user, const char *, const char *name, const char *value) {
    auto *state = static_cast<InOrderState *>(user);
    if (state->next < state->keys->size() &&
        strcasecmp(name, (*state->keys)[state->next].c_str()) == 0)
        (*state->values)[state->next++] = value;
    return 1;
}

} // namespace

bool InihFind(const char *path, const char *key, std::string &value) {
    FindState state{key, &value, false};
    ini_parse(path, FindHandler, &state);
    return state.found;
}

int InihFindInOrder(const char *path, const std::vector<std::string> &keys,
                    std::vector<std::string> &values) {
    values.resize(keys.size());
    InOrderState state{&keys, &values, 0};
    ini_parse(path, InOrderHandler, &state);
    return static_cast<int>(state.next);
}

bool SimpleIniFind(const char *path, const char *key, std::string &value) {
    CSimpleIniA ini;
    if (ini.LoadFile(path) < 0) return false;
    const char *found = ini.GetValue(kSection, key, nullptr);
    // The text found belongs to ini, so it is copied before ini goes out of scope.
    if (found) value = found;
    return found != nullptr;
}

int SimpleIniFindAll(const char *path, const std::vector<std::string> &keys,
                     std::vector<std::string> &values) {
    // A key that is not found leaves an empty string at its index, so values stays parallel to
    // keys.
    values.assign(keys.size(), {});
    CSimpleIniA ini;
    if (ini.LoadFile(path) < 0) return 0;
    int met = 0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const char *found = ini.GetValue(kSection, keys[i].c_str(), nullptr);
        if (!found) continue;
        values[i] = found;
        ++met;
    }
    return met;
}

// Changes one key by loading, altering and saving the whole file; a file that cannot be loaded is
// not written.
bool SimpleIniSet(const char *path, const char *key, const char *value) {
    CSimpleIniA ini;
    if (ini.LoadFile(path) < 0) return false;
    // SimpleIni answers success with positive codes too, for a value updated or inserted, so only
    // a negative one is a failure.
    if (ini.SetValue(kSection, key, value) < 0) return false;
    return ini.SaveFile(path) >= 0;
}

// Nothing is loaded first, so the saved file holds these keys alone. values needs at least as many
// entries as keys.
bool SimpleIniWriteAll(const char *path, const std::vector<std::string> &keys,
                       const std::vector<std::string> &values) {
    CSimpleIniA ini;
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (ini.SetValue(kSection, keys[i].c_str(), values[i].c_str()) < 0) return false;
    return ini.SaveFile(path) >= 0;
}

namespace {

// iniparser takes section and key as one string: key Volume becomes "System Setup:Volume".
std::string IniparserEntry(const std::string &key) {
    return std::string(kSection) + ":" + key;
}

} // namespace

bool IniparserFind(const char *path, const char *key, std::string &value) {
    dictionary *ini = iniparser_load(path);
    if (!ini) return false;
    // The null default tells an absent key from one with an empty value.
    const char *found = iniparser_getstring(ini, IniparserEntry(key).c_str(), nullptr);
    if (found) value = found;
    iniparser_freedict(ini);
    return found != nullptr;
}

int IniparserFindAll(const char *path, const std::vector<std::string> &keys,
                     std::vector<std::string> &values) {
    values.assign(keys.size(), {});
    dictionary *ini = iniparser_load(path);
    if (!ini) return 0;
    int met = 0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const char *found = iniparser_getstring(ini, IniparserEntry(keys[i]).c_str(), nullptr);
        if (!found) continue;
        values[i] = found;
        ++met;
    }
    iniparser_freedict(ini);
    return met;
}

bool IniparserWriteAll(const char *path, const std::vector<std::string> &keys,
                       const std::vector<std::string> &values) {
    dictionary *ini = dictionary_new(0);
    // The section needs an entry of its own, without a value, because the dump goes through the
    // sections it finds by such entries.
    bool done = ini && iniparser_set(ini, kSection, nullptr) == 0;
    for (std::size_t i = 0; done && i < keys.size(); ++i)
        done = iniparser_set(ini, IniparserEntry(keys[i]).c_str(), values[i].c_str()) == 0;
    // The file is opened only once every entry is set, so a failed build leaves the old contents
    // alone.
    std::FILE *out = done ? std::fopen(path, "w") : nullptr;
    if (out) {
        iniparser_dump_ini(ini, out);
        // Buffered output may fail only when flushed here, so the close counts towards the result.
        done = std::fclose(out) == 0;
    }
    if (ini) iniparser_freedict(ini);
    return done && out;
}

bool KeyFileFind(const char *path, const char *key, std::string &value) {
    GKeyFile *file = g_key_file_new();
    gchar *found = nullptr;
    if (g_key_file_load_from_file(file, path, G_KEY_FILE_NONE, nullptr))
        found = g_key_file_get_value(file, kSection, key, nullptr);
    if (found) value = found;
    // GLib hands over a fresh copy of the value, which the caller must free; g_free accepts null
    // when nothing was found.
    g_free(found);
    g_key_file_free(file);
    return found != nullptr;
}

int KeyFileFindAll(const char *path, const std::vector<std::string> &keys,
                   std::vector<std::string> &values) {
    values.assign(keys.size(), {});
    GKeyFile *file = g_key_file_new();
    int met = 0;
    if (g_key_file_load_from_file(file, path, G_KEY_FILE_NONE, nullptr)) {
        for (std::size_t i = 0; i < keys.size(); ++i) {
            gchar *found = g_key_file_get_value(file, kSection, keys[i].c_str(), nullptr);
            if (!found) continue;
            values[i] = found;
            g_free(found);
            ++met;
        }
    }
    g_key_file_free(file);
    return met;
}

bool KeyFileWriteAll(const char *path, const std::vector<std::string> &keys,
                     const std::vector<std::string> &values) {
    GKeyFile *file = g_key_file_new();
    for (std::size_t i = 0; i < keys.size(); ++i)
        g_key_file_set_value(file, kSection, keys[i].c_str(), values[i].c_str());
    const bool saved = g_key_file_save_to_file(file, path, nullptr);
    g_key_file_free(file);
    return saved;
}

} // namespace bench
