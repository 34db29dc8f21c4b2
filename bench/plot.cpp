#include "plot.h"

#include "floors.h"
#include "inputs.h"
#include "peak_memory.h"
#include "peers.h"
#include "stdout_redirect.h"
#include "timing.h"

#include <cstdio>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace bench {

namespace {

// SimpleIni keeps the whole file as a tree: past this size it only adds
// minutes and gigabytes.
constexpr std::uint64_t kSimpleIniTop = 64ull << 20;

class DataFile {
public:
    DataFile(const std::string &path, const char *columns) : file_(std::fopen(path.c_str(), "w")) {
        if (!file_) throw std::runtime_error("cannot create " + path);
        std::fprintf(file_, "# bytes %s\n", columns);
    }
    DataFile(const DataFile &) = delete;
    DataFile &operator=(const DataFile &) = delete;
    ~DataFile() { std::fclose(file_); }

    // One line: the size, then each value; a negative value is missing.
    void Add(std::uint64_t bytes, const std::vector<double> &values) {
        std::fprintf(file_, "%llu", static_cast<unsigned long long>(bytes));
        for (double value : values)
            value < 0 ? std::fprintf(file_, " NaN") : std::fprintf(file_, " %.6g", value);
        std::fprintf(file_, "\n");
        std::fflush(file_);
    }

private:
    std::FILE *file_;
};

std::string Text(const std::string &path) {
    std::string content;
    std::FILE *in = std::fopen(path.c_str(), "rb");
    if (!in) throw std::runtime_error("cannot read " + path);
    char block[1 << 16];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, in)) > 0;)
        content.append(block, got);
    std::fclose(in);
    return content;
}

// The generated file's lines as string records, cut out of `text` in place.
std::vector<IniItem> ItemsOf(std::string &text, std::vector<std::string> &echoes) {
    std::vector<IniItem> items;
    std::size_t at = text.find('\n') + 1;
    while (at < text.size()) {
        std::size_t end = text.find("\r\n", at);
        std::size_t equals = text.find(" = ", at);
        if (end == std::string::npos || equals > end) break;
        echoes.push_back(text.substr(equals + 3, end - equals - 3) + "\n");
        text[equals] = 0;
        text[end] = 0;
        items.push_back({&text[at], &text[equals + 3], IniString});
        at = end + 2;
    }
    return items;
}

double Seconds(double nanos) {
    return nanos / 1e9;
}

} // namespace

void Plot(const tessamere::test::HostLibrary &library, const std::string &folder,
          std::uint64_t top, const std::string &data) {
    DataFile readItem(data + "/read-item.dat", "floor ReadIniItemData inih SimpleIni");
    DataFile readBatch(data + "/read-batch.dat", "floor ReadIniData inih");
    DataFile writeItem(data + "/write-item.dat", "floor WriteIniItemData SimpleIni");
    DataFile writeAll(data + "/write-all.dat", "floor WriteIniData SimpleIni");
    DataFile memory(data + "/memory.dat",
                    "ReadIniItemData ReadIniData WriteIniItemData WriteIniData");
    std::string path = folder + "/plot.ini";
    const char *file = path.c_str();
    for (std::uint64_t bytes = 4096; bytes <= top; bytes *= 4) {
        std::fprintf(stderr, "plot: %llu bytes\n", static_cast<unsigned long long>(bytes));
        TimingPlan plan = bytes >= (64ull << 20)   ? TimingPlan{1, 0}
                          : bytes >= (4ull << 20) ? TimingPlan{3, 0}
                                                   : TimingPlan{5, 0.02};
        bool simpleIni = bytes <= kSimpleIniTop;
        WriteSettingsFileOfSize(path, bytes);
        std::string content = Text(path);
        std::string cut = content;
        std::vector<std::string> writerEchoes;
        std::vector<IniItem> all = ItemsOf(cut, writerEchoes);
        auto lines = static_cast<long>(all.size());
        // 1,000 keys spread evenly over the file, in file order.
        std::vector<long> spread;
        for (long i = 0; i < std::min(lines, 1000L); ++i)
            spread.push_back(i * lines / std::min(lines, 1000L));
        Batch batch(spread);
        std::vector<std::string> batchEchoes = batch.Echoes();
        std::string middle = GeneratedKey(lines / 2);
        std::int32_t value = 0;
        std::string text;
        std::vector<std::string> found;
        std::vector<std::string> keys, values;
        for (const IniItem &item : all) {
            keys.emplace_back(item.key);
            values.emplace_back(static_cast<const char *>(item.value));
        }
        std::vector<double> read, batchRead, write, whole;
        {
            StdoutRedirect redirect(Sink::DevNull, folder);
            read = MedianNanos(
                {[&] { ScanFloor(file); },
                 [&] { library.ReadIniItemData(file, kAbsentKey, &value, IniInt); },
                 [&] { InihFind(file, kAbsentKey, text); },
                 [&] {
                     if (simpleIni) SimpleIniFind(file, kAbsentKey, text);
                 }},
                plan);
            batchRead = MedianNanos(
                {[&] { BatchReadFloor(file, batchEchoes); },
                 [&] {
                     library.ReadIniData(file, batch.items.data(),
                                         static_cast<std::int32_t>(batch.items.size()));
                 },
                 [&] { InihFindInOrder(file, batch.keys, found); }},
                plan);
            write = MedianNanos(
                {[&] { RewriteFloor(file); },
                 [&] { library.WriteIniItemData(file, middle.c_str(), &value, IniInt); },
                 [&] {
                     if (simpleIni) SimpleIniSet(file, middle.c_str(), "4711");
                 }},
                plan);
            WriteSettingsFileOfSize(path, bytes);
            whole = MedianNanos(
                {[&] { ReplaceFloor(file, content, writerEchoes); },
                 [&] { library.WriteIniData(file, all.data(), static_cast<std::int32_t>(lines)); },
                 [&] {
                     if (simpleIni) SimpleIniWriteAll(file, keys, values);
                 }},
                plan);
        }
        readItem.Add(bytes, {Seconds(read[0]), Seconds(read[1]), Seconds(read[2]),
                             simpleIni ? Seconds(read[3]) : -1});
        readBatch.Add(bytes, {Seconds(batchRead[0]), Seconds(batchRead[1]), Seconds(batchRead[2])});
        writeItem.Add(bytes, {Seconds(write[0]), Seconds(write[1]),
                              simpleIni ? Seconds(write[2]) : -1});
        writeAll.Add(bytes, {Seconds(whole[0]), Seconds(whole[1]),
                             simpleIni ? Seconds(whole[2]) : -1});
        std::vector<double> peaks;
        for (Subject subject : {Subject::ReadItem, Subject::ReadItems, Subject::WriteItem,
                                Subject::WriteItems}) {
            WriteSettingsFileOfSize(path, bytes);
            peaks.push_back(static_cast<double>(PeakGrowthKib(subject, path)));
        }
        memory.Add(bytes, peaks);
    }
    unlink(file);
}

} // namespace bench
