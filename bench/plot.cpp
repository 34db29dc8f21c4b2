/*
 * Measures how the cost of the library's four exports grows and writes the results as tables, one
 * row per size. Plot repeats one cycle for growing files: generate the file, build keys and items
 * from its text, time floors, exports and peers with standard output redirected, then add the
 * medians in seconds and the peak memory. PlotLines varies how many lines stand before the key
 * instead, and checks the value it read. Each reuses one generated path, so the steps that change
 * the file must keep their order.
 */
#include "plot.h"

#include "floors.h"
#include "inputs.h"
#include "peak_memory.h"
#include "peers.h"
#include "stdout_redirect.h"
#include "timing.h"

#include <cstdio>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace bench {

namespace {

// SimpleIni keeps the whole file as a tree: past this size it only adds
// minutes and gigabytes.
constexpr std::uint64_t kSimpleIniTop = 64ull << 20;

// Owns the open stream of one table. Copying is deleted because two owners would close the same
// FILE twice.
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
        // Pushes each row out at once, so the finished sizes stay on disk if a later, larger one
        // is interrupted.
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

} // namespace

void Plot(const tessamere::test::HostLibrary &library, const std::string &folder, std::uint64_t top,
          const std::string &data) {
    // The tables are opened before any measuring, so a `data` folder that cannot be written fails
    // at once. The column names must keep the order of the values passed to Add below.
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
        // From 256 MiB each call runs once, with no warm-up. From 64 MiB the zero minimum accepts
        // a batch of one call, sampled three times; smaller files get five batches sized to last
        // 50 ms.
        TimingPlan plan = bytes >= (256ull << 20)  ? TimingPlan{1, 0}
                          : bytes >= (64ull << 20) ? TimingPlan{3, 0}
                                                   : TimingPlan{5, 0.05};
        // The limit is inclusive: 64 MiB is a size of the series (4096 * 4^7) and still runs
        // SimpleIni, 256 MiB does not.
        bool simpleIni = bytes <= kSimpleIniTop;
        WriteSettingsFileOfSize(path, bytes);
        std::string content = Text(path);
        std::string cut = content;
        std::vector<std::string> writerEchoes;
        std::vector<IniItem> all = ItemsOf(cut, &writerEchoes);
        auto lines = static_cast<long>(all.size());
        // 1,000 keys spread evenly over the file, in file order.
        std::vector<long> spread;
        // With 2,500 lines the step is 2.5, giving 0, 2, 5, 7 and so on; with 300 it picks each
        // line once. With no lines the loop is not entered, so the division does not meet a zero.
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
        // The floor and the export are timed in rounds of their own, the
        // peers after them, so that a peer's gigabytes do not weigh on them.
        std::vector<double> read, batchRead, write, whole, peers;
        // Results are read back by position, peers[0] to peers[4], so the calls below must keep
        // their order. A peer that is not run still pushes -1 to hold its place.
        auto peer = [&](const Call &call, bool runs) {
            peers.push_back(runs ? MedianNanos({call}, plan)[0] : -1);
        };
        {
            StdoutRedirect redirect(Sink::DevNull, folder);
            read = MedianNanos({[&] { ScanFloor(file); },
                                [&] { library.ReadIniItemData(file, kAbsentKey, &value, IniInt); }},
                               plan);
            peer([&] { InihFind(file, kAbsentKey, text); }, true);
            peer([&] { SimpleIniFind(file, kAbsentKey, text); }, simpleIni);
            batchRead =
                MedianNanos({[&] { BatchReadFloor(file, batchEchoes); },
                             [&] {
                                 library.ReadIniData(file, batch.items.data(),
                                                     static_cast<std::int32_t>(batch.items.size()));
                             }},
                            plan);
            peer([&] { InihFindInOrder(file, batch.keys, found); }, true);
            write = MedianNanos(
                {[&] { RewriteFloor(file); },
                 [&] { library.WriteIniItemData(file, middle.c_str(), &value, IniInt); }},
                plan);
            peer([&] { SimpleIniSet(file, middle.c_str(), "4711"); }, simpleIni);
            // WriteIniItemData and SimpleIniSet have written to the file by now; the whole-file
            // writers start again from the generated one.
            WriteSettingsFileOfSize(path, bytes);
            whole = MedianNanos(
                {[&] { ReplaceFloor(file, content, writerEchoes); },
                 [&] { library.WriteIniData(file, all.data(), static_cast<std::int32_t>(lines)); }},
                plan);
            peer([&] { SimpleIniWriteAll(file, keys, values); }, simpleIni);
        }
        // Keeps the -1 of a skipped peer negative, which Add then prints as NaN; 2,500,000 ns
        // become 0.0025.
        auto seconds = [](double nanos) { return nanos < 0 ? -1 : nanos / 1e9; };
        readItem.Add(bytes,
                     {seconds(read[0]), seconds(read[1]), seconds(peers[0]), seconds(peers[1])});
        readBatch.Add(bytes, {seconds(batchRead[0]), seconds(batchRead[1]), seconds(peers[2])});
        writeItem.Add(bytes, {seconds(write[0]), seconds(write[1]), seconds(peers[3])});
        writeAll.Add(bytes, {seconds(whole[0]), seconds(whole[1]), seconds(peers[4])});
        std::vector<double> peaks;
        // The subjects stand in the order of the columns of memory.dat.
        for (Subject subject :
             {Subject::ReadItem, Subject::ReadItems, Subject::WriteItem, Subject::WriteItems}) {
            // Made anew each time, so that what a write subject did to the file does not reach the
            // next one.
            WriteSettingsFileOfSize(path, bytes);
            peaks.push_back(static_cast<double>(PeakGrowthKib(subject, path)));
        }
        memory.Add(bytes, peaks);
    }
    unlink(file);
}

void PlotLines(const tessamere::test::HostLibrary &library, const std::string &folder,
               const std::string &data) {
    DataFile lines(data + "/typical-lines.dat",
                   "floor same-guarantees-floor ReadIniItemData (the first column: lines "
                   "before the key)");
    std::string path = folder + "/lines.ini";
    const char *file = path.c_str();
    for (long before : {1L, 2L, 5L, 10L, 20L, 50L, 100L, 200L, 500L, 1000L, 2000L, 5000L, 10000L}) {
        std::fprintf(stderr, "plot: %ld lines before the key\n", before);
        // The header and `before` - 1 lines, then the key's.
        WriteSettingsFile(path, before);
        const std::string key = GeneratedKey(before - 1);
        const std::string echo = GeneratedValue(before - 1) + "\n";
        char value[1024] = {};
        std::vector<double> median;
        {
            StdoutRedirect redirect(Sink::DevNull, folder);
            median =
                MedianNanos({[&] { ScanEchoFloor(file, echo, false); },
                             [&] { ScanEchoFloor(file, echo, true); },
                             [&] { library.ReadIniItemData(file, key.c_str(), value, IniString); }},
                            TimingPlan{9, 0.02});
        }
        // `value` holds what the last timed call read. It began zeroed, so a call that stored
        // nothing would be caught here too, and a wrong read adds no row.
        if (std::string(value) + "\n" != echo)
            throw std::runtime_error("ReadIniItemData read a wrong value");
        // The size column carries the line count here, as the header text says.
        lines.Add(static_cast<std::uint64_t>(before),
                  {median[0] / 1e9, median[1] / 1e9, median[2] / 1e9});
    }
    unlink(file);
}

} // namespace bench
