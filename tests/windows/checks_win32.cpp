/*
 * Shared plumbing for the Windows checks: a failed check prints a line and raises one counter,
 * which FaultsResult turns into an exit code. WithExports binds the DLL before the body runs, and
 * the body must return FaultsResult() itself for counted faults to reach that code.
 */
#include "checks_win32.h"

#include "dll_exports.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>

namespace tessamere::test {

namespace {
int gFaults = 0;
} // namespace

void Check(bool ok, const char *check, const std::string &what) {
    if (ok) return;
    std::fprintf(stderr, "%s: %s\n", check, what.c_str());
    ++gFaults;
}

int FaultsResult() {
    std::fprintf(stderr, "%d faults\n", gFaults);
    return gFaults == 0 ? 0 : 1;
}

void Put(const std::string &path, const std::string &bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are out before a
    // caller's next DLL call opens the file.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::optional<std::string> FileBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Get(const std::string &path) {
    return FileBytes(path).value_or("(missing)");
}

int WithExports(const std::function<int(const Exports &)> &body) {
    try {
        Exports dll{};
        std::string fault;
        if (!LoadExports(dll, fault)) {
            std::fprintf(stderr, "%s\n", fault.c_str());
            return 1;
        }
        return body(dll);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
}

} // namespace tessamere::test
