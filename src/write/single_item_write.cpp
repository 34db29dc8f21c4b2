#include "write.h"

namespace tessamere {

IniResult WriteItem(const char *, const char *, const void *, IniValueType) {
    return IniWriteFailed;
}

} // namespace tessamere
