#include "peers.h"

#include <SimpleIni.h>
#include <ini.h>
#include <strings.h>

namespace bench {

namespace {

constexpr const char *kSection = "System Setup";

struct FindState {
    const char *key;
    std::string *value;
    bool found;
};

int FindHandler(void *user, const char *, const char *name, const char *value) {
    auto *state = static_cast<FindState *>(user);
    if (!state->found && strcasecmp(name, state->key) == 0) {
        *state->value = value;
        state->found = true;
    }
    return 1;
}

struct InOrderState {
    const std::vector<std::string> *keys;
    std::vector<std::string> *values;
    std::size_t next;
};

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
    if (found) value = found;
    return found != nullptr;
}

bool SimpleIniSet(const char *path, const char *key, const char *value) {
    CSimpleIniA ini;
    if (ini.LoadFile(path) < 0) return false;
    if (ini.SetValue(kSection, key, value) < 0) return false;
    return ini.SaveFile(path) >= 0;
}

bool SimpleIniWriteAll(const char *path, const std::vector<std::string> &keys,
                       const std::vector<std::string> &values) {
    CSimpleIniA ini;
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (ini.SetValue(kSection, keys[i].c_str(), values[i].c_str()) < 0) return false;
    return ini.SaveFile(path) >= 0;
}

} // namespace bench
