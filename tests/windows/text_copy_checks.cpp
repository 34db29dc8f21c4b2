// The whole-file writer's copy of a caller's text in 16-byte pieces against
// the byte loop, for texts that end just before an unreadable page: in the
// 32-bit DLL, the pieces are read only where the CPU has SSE2, in functions
// that align the stack themselves.
#include "support/text_copy_cases.h"

#include <windows.h>

#include <cstdio>
#include <string>

int main() {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const std::size_t page = system.dwPageSize;
    auto *memory = static_cast<char *>(
        VirtualAlloc(nullptr, 2 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD old;
    if (!memory || !VirtualProtect(memory + page, page, PAGE_NOACCESS, &old)) {
        std::fprintf(stderr, "no unreadable page could be made\n");
        return 1;
    }
    const std::vector<std::string> faults = tessamere::test::CopyFaultsAtPageEnd(memory, page);
    for (const std::string &fault : faults)
        std::fprintf(stderr, "%s\n", fault.c_str());
    std::fprintf(stderr, "%zu faults\n", faults.size());
    return faults.empty() ? 0 : 1;
}
