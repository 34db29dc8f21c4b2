// The DLL against the system's own profile functions on the same files, in
// the Windows build, run under Wine by `bench/run --wine`: one key read from
// a file of 40 lines and from one of 1 MiB, and one key written into each.
// Prints the rows of one Markdown table; the echo of the reads goes to NUL.
//
//   tessamere_wine_bench [--smoke] LABEL
//
// LABEL names the DLL in the rows ("32-bit DLL"). The files are made in the
// current folder and removed again. Timing: QueryPerformanceCounter, the
// median of 9 rounds (1 with --smoke), each round timing every subject of a
// comparison in turn over a batch of at least 20 ms.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "tessamere.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using ReadItem = IniResult(TESSAMERE_CALL *)(const char *, const char *, void *, IniValueType);
using WriteItem = IniResult(TESSAMERE_CALL *)(const char *, const char *, const void *,
                                              IniValueType);

constexpr const char *kSection = "System Setup";

bool gSmoke = false;
bool gFailed = false; // a subject did not do its work

void Check(bool worked, const std::string &fault) {
    if (worked) return;
    std::fprintf(stderr, "FAILED: %s\n", fault.c_str());
    gFailed = true;
}
HANDLE gOut = nullptr; // where the rows go: standard output as it was at the start

void Print(const std::string &text) {
    DWORD put = 0;
    WriteFile(gOut, text.data(), static_cast<DWORD>(text.size()), &put, nullptr);
}

double Seconds() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// The median time of one call of each subject, in nanoseconds.
std::vector<double> Medians(const std::vector<std::function<void()>> &subjects) {
    const int rounds = gSmoke ? 1 : 9;
    std::vector<std::vector<double>> times(subjects.size());
    std::vector<long> batch(subjects.size(), 1);
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t s = 0; s < subjects.size(); ++s) {
            for (;;) {
                const double start = Seconds();
                for (long i = 0; i < batch[s]; ++i)
                    subjects[s]();
                const double spent = Seconds() - start;
                if (gSmoke || spent >= 0.02) {
                    times[s].push_back(spent / static_cast<double>(batch[s]) * 1e9);
                    break;
                }
                batch[s] *= 2;
            }
        }
    }
    std::vector<double> medians;
    for (std::vector<double> &t : times) {
        std::sort(t.begin(), t.end());
        medians.push_back(t[t.size() / 2]);
    }
    return medians;
}

std::string Nanos(double nanos) {
    char text[32];
    if (nanos >= 1e6)
        std::snprintf(text, sizeof text, "%.3g ms", nanos / 1e6);
    else if (nanos >= 1e3)
        std::snprintf(text, sizeof text, "%.3g us", nanos / 1e3);
    else
        std::snprintf(text, sizeof text, "%.0f ns", nanos);
    return text;
}

// One comparison: its rows, each against the first.
void Rows(const std::string &title, const std::vector<std::string> &names,
          const std::vector<double> &medians) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        char ratio[32];
        std::snprintf(ratio, sizeof ratio, "%.2fx", medians[i] / medians[0]);
        Print("| " + (i == 0 ? title : std::string()) + " | " + names[i] + " | " +
              Nanos(medians[i]) + " | " + ratio + " |\n");
    }
}

std::string Key(long line) {
    return "Setting" + std::to_string(line);
}

// A settings file of `lines` lines after the header, or of `bytes` at least;
// returns the key of its last line.
std::string MakeFile(const std::string &path, long lines, std::size_t bytes) {
    std::string text = "[System Setup]\r\n";
    long line = 0;
    for (; line < lines || text.size() < bytes; ++line)
        text += Key(line) + " = " + std::to_string(line * 7 + 1) + "\r\n";
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD put = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &put, nullptr);
    CloseHandle(file);
    return Key(line - 1);
}

std::string FullPath(const char *name) {
    char full[MAX_PATH];
    const DWORD length = GetFullPathNameA(name, MAX_PATH, full, nullptr);
    return std::string(full, length);
}

void Compare(ReadItem readItem, WriteItem writeItem, const std::string &label, const char *size,
             long lines, std::size_t bytes) {
    const std::string path = FullPath("wine-bench.ini");
    const std::string key = MakeFile(path, lines, bytes);
    const char *file = path.c_str();
    char text[1024];
    std::int32_t number = 0;
    std::vector<double> medians = Medians({
        [&] { GetPrivateProfileStringA(kSection, key.c_str(), "", text, sizeof text, file); },
        [&] {
            number =
                static_cast<std::int32_t>(GetPrivateProfileIntA(kSection, key.c_str(), 0, file));
        },
        [&] { readItem(file, key.c_str(), &number, IniInt); },
    });
    const std::string expected = text;
    Check(static_cast<std::int32_t>(GetPrivateProfileIntA(kSection, key.c_str(), 0, file)) ==
                  std::stoi(expected) &&
              readItem(file, key.c_str(), &number, IniInt) == IniOk &&
              std::to_string(number) == expected,
          "the readers disagree on " + key);
    Rows("read the last key, " + std::string(size) + ", " + label,
         {"GetPrivateProfileStringA", "GetPrivateProfileIntA",
          "Tessamere ReadIniItemData (echo to NUL)"},
         medians);
    // Each writer on its own copy of the file, the value changing every call.
    const std::string systemPath = FullPath("wine-bench-system.ini");
    const std::string libraryPath = FullPath("wine-bench-library.ini");
    MakeFile(systemPath, lines, bytes);
    MakeFile(libraryPath, lines, bytes);
    std::int32_t value = 0;
    medians = Medians({
        [&] {
            const std::string digits = std::to_string(++value % 1000);
            WritePrivateProfileStringA(kSection, key.c_str(), digits.c_str(), systemPath.c_str());
        },
        [&] {
            const std::int32_t next = ++value % 1000;
            writeItem(libraryPath.c_str(), key.c_str(), &next, IniInt);
        },
    });
    const std::int32_t last = 4711;
    Check(WritePrivateProfileStringA(kSection, key.c_str(), "4711", systemPath.c_str()) &&
              writeItem(libraryPath.c_str(), key.c_str(), &last, IniInt) == IniOk &&
              readItem(libraryPath.c_str(), key.c_str(), &number, IniInt) == IniOk &&
              number == last &&
              GetPrivateProfileIntA(kSection, key.c_str(), 0, systemPath.c_str()) == 4711,
          "a writer failed on " + key);
    Rows("write the last key, " + std::string(size) + ", " + label,
         {"WritePrivateProfileStringA", "Tessamere WriteIniItemData"}, medians);
    DeleteFileA(file);
    DeleteFileA(systemPath.c_str());
    DeleteFileA(libraryPath.c_str());
}

} // namespace

int main(int argc, char **argv) {
    int arg = 1;
    if (arg < argc && std::strcmp(argv[arg], "--smoke") == 0) {
        gSmoke = true;
        ++arg;
    }
    if (arg != argc - 1) {
        std::fprintf(stderr, "usage: %s [--smoke] LABEL\n", argv[0]);
        return 2;
    }
    const std::string label = argv[arg];
    // The rows go where standard output went; the DLL's echo goes to NUL.
    if (!DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_OUTPUT_HANDLE), GetCurrentProcess(),
                         &gOut, 0, FALSE, DUPLICATE_SAME_ACCESS) ||
        !std::freopen("NUL", "w", stdout)) {
        std::fprintf(stderr, "cannot send standard output to NUL\n");
        return 1;
    }
    HMODULE dll = LoadLibraryA("Tessamere.dll");
    if (!dll) {
        std::fprintf(stderr, "cannot load Tessamere.dll (error %lu)\n", GetLastError());
        return 1;
    }
    ReadItem readItem = nullptr;
    WriteItem writeItem = nullptr;
    FARPROC read = GetProcAddress(dll, "ReadIniItemData");
    FARPROC write = GetProcAddress(dll, "WriteIniItemData");
    if (!read || !write) {
        std::fprintf(stderr, "Tessamere.dll lacks its exports\n");
        return 1;
    }
    std::memcpy(&readItem, &read, sizeof readItem);
    std::memcpy(&writeItem, &write, sizeof writeItem);
    Compare(readItem, writeItem, label, "40 lines", 39, 0);
    if (gSmoke)
        Compare(readItem, writeItem, label, "64 KiB", 0, 64 * 1024);
    else
        Compare(readItem, writeItem, label, "1 MiB", 0, 1 << 20);
    return gFailed ? 1 : 0;
}
