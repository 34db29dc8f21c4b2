#include "inputs.h"

#include <cstdio>
#include <stdexcept>

namespace bench {

namespace {

constexpr const char *kWords[] = {"Timeout", "Retries", "Name",  "Port", "Host",  "Debug",
                                  "Level",   "Path",    "Mode",  "Rate", "Color", "Width",
                                  "Height",  "Queue",   "Limit", "Scale"};

std::string LineText(long index) {
    return GeneratedKey(index) + " = " + GeneratedValue(index) + "\r\n";
}

// Writes the header, then lines from index 0 on while `more` says so.
template <typename More> void WriteLines(const std::string &path, More more) {
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot create " + path);
    std::string chunk = "[System Setup]\r\n";
    std::uint64_t written = 0;
    for (long index = 0; more(index, written + chunk.size()); ++index) {
        chunk += LineText(index);
        if (chunk.size() >= (1 << 20)) {
            written += std::fwrite(chunk.data(), 1, chunk.size(), file);
            chunk.clear();
        }
    }
    written += std::fwrite(chunk.data(), 1, chunk.size(), file);
    if (std::fclose(file) != 0) throw std::runtime_error("cannot write " + path);
}

} // namespace

std::string GeneratedKey(long index) {
    return kWords[index % 16] + std::to_string(index);
}

std::string GeneratedValue(long index) {
    if (index % 2 == 0) return std::to_string(index * 7919 % 100000);
    return "C:\\Program Files\\Tool\\data\\part" + std::to_string(index) + ".bin";
}

IniValueType GeneratedType(long index) {
    return index % 2 == 0 ? IniInt : IniString;
}

void WriteSettingsFile(const std::string &path, long lineCount) {
    WriteLines(path, [&](long index, std::uint64_t) { return index < lineCount; });
}

void WriteSettingsFileOfSize(const std::string &path, std::uint64_t bytes) {
    WriteLines(path, [&](long, std::uint64_t size) { return size < bytes; });
}

} // namespace bench
