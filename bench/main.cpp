// The benchmark run: every comparison on the same generated files in one run,
// the library loaded by path as a host loads it, and one table at the end.
//
//   tessamere_bench [--smoke] [--only NAME] FOLDER
//
// FOLDER receives the generated files (the large ones are deleted again);
// --smoke uses tiny files and runs every subject once, to prove it still works;
// --only runs one comparison (scan, typical, batch, write, memory).
#include "floors.h"
#include "inputs.h"
#include "peak_memory.h"
#include "peers.h"
#include "report.h"
#include "stdout_redirect.h"
#include "support/host_library.h"
#include "timing.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace bench {

namespace {

using tessamere::test::HostLibrary;

struct Run {
    const HostLibrary &library;
    std::string folder;
    bool smoke;
    Report report;
    bool failed = false;

    TimingPlan Quick() const { return smoke ? TimingPlan{1, 0} : TimingPlan{15, 0.03}; }
    TimingPlan Slow() const { return smoke ? TimingPlan{1, 0} : TimingPlan{5, 0}; }
    std::string Path(const char *name) const { return folder + "/" + name; }
    // Notes a subject that did not do its work; the run then fails.
    void Check(bool worked, const std::string &fault) {
        if (worked) return;
        report.Note("FAILED: " + fault);
        failed = true;
    }
};

// The records of a batch over lines 0 to count - 1, with storage for each.
struct Batch {
    std::vector<IniItem> items;
    std::vector<std::string> keys;
    std::vector<std::string> values;
    std::vector<std::int32_t> numbers;
    std::vector<std::array<char, IniLineCapacity>> texts;

    // The storage holds the lines' values, as a writer needs them.
    explicit Batch(long count) : numbers(count), texts(count) {
        for (long i = 0; i < count; ++i) {
            keys.push_back(GeneratedKey(i));
            values.push_back(GeneratedValue(i));
            if (GeneratedType(i) == IniInt) numbers[i] = std::stoi(values[i]);
            std::strcpy(texts[i].data(), values[i].c_str());
        }
        for (long i = 0; i < count; ++i) {
            void *storage = GeneratedType(i) == IniInt ? static_cast<void *>(&numbers[i])
                                                       : static_cast<void *>(texts[i].data());
            items.push_back({keys[i].c_str(), storage, GeneratedType(i)});
        }
    }

    // Clears the storage, so that a read must fill it again.
    void Clear() {
        for (auto &number : numbers)
            number = -1;
        for (auto &text : texts)
            text[0] = 0;
    }

    bool Holds(long i) const {
        return GeneratedType(i) == IniInt ? std::to_string(numbers[i]) == values[i]
                                          : values[i] == texts[i].data();
    }
};

std::string SizeText(std::uint64_t bytes) {
    return bytes >= (1u << 20) ? std::to_string(bytes >> 20) + " MiB"
                               : std::to_string(bytes >> 10) + " KiB";
}

void FullScan(Run &run) {
    std::string path = run.Path("scan.ini");
    std::uint64_t bytes = run.smoke ? 64 * 1024 : 64ull << 20;
    WriteSettingsFileOfSize(path, bytes);
    const char *file = path.c_str();
    std::int32_t value = 0;
    std::string text;
    std::vector<double> median =
        MedianNanos({[&] { ScanFloor(file); },
                     [&] { run.library.ReadIniItemData(file, kAbsentKey, &value, IniInt); },
                     [&] { InihFind(file, kAbsentKey, text); }},
                    run.Quick());
    double simpleIni = MedianNanos({[&] { SimpleIniFind(file, kAbsentKey, text); }}, run.Slow())[0];
    unlink(file);

    run.report.Comparison("full scan, key absent, " + SizeText(bytes));
    run.report.Floor("read 64 KiB blocks, count line feeds with memchr", median[0]);
    double ratio = run.report.Row("Tessamere ReadIniItemData", median[1]);
    run.report.Note(std::string("target <= 1.30x: ") + Verdict(ratio <= 1.3));
    run.report.Row("inih ini_parse", median[2]);
    double faster = median[2] / median[1];
    run.report.Note("Tessamere " + FormatRatio(faster) +
                    " faster; target >= 10x: " + Verdict(faster >= 10));
    run.report.Row("SimpleIni LoadFile + GetValue", simpleIni);
}

// One key from a 40-line file, with the echo on each sink; the peers once.
void TypicalCall(Run &run) {
    std::string path = run.Path("typical.ini");
    constexpr long kLines = 39; // and the header
    WriteSettingsFile(path, kLines);
    const char *file = path.c_str();
    long last = kLines - 1;
    std::string key = GeneratedKey(last);
    std::string echo = GeneratedValue(last) + "\n";
    std::int32_t value = 0;
    for (Sink sink : {Sink::DevNull, Sink::File, Sink::Pipe}) {
        std::vector<double> median;
        {
            StdoutRedirect redirect(sink, run.folder);
            median = MedianNanos(
                {[&] { TypicalCallFloor(file, echo); },
                 [&] { run.library.ReadIniItemData(file, key.c_str(), &value, IniInt); },
                 [&] { run.library.ReadIniItemData(file, kAbsentKey, &value, IniInt); },
                 [&] { ReadOnceFloor(file); }},
                run.Quick(), [&] { redirect.Reset(); });
        }
        run.report.Comparison(std::string("typical call, 40 lines, key on the last, echo to ") +
                              SinkName(sink));
        run.report.Floor("open + read + close, one write of the echo line", median[0]);
        double ratio = run.report.Row("Tessamere ReadIniItemData", median[1]);
        run.report.Note(std::string("target <= 1.30x: ") + Verdict(ratio <= 1.3));
        run.Check(std::to_string(value) + "\n" == echo, "wrong value");
        run.report.Row("Tessamere ReadIniItemData, key absent (no echo)", median[2]);
        run.report.Comparison(std::string("echo of one value line to ") + SinkName(sink));
        run.report.Floor("the floor's write: typical floor minus open + read + close",
                         median[0] - median[3]);
        run.report.Row("Tessamere's echo: key found minus key absent", median[1] - median[2],
                       "formatting, stdio, SIGPIPE guard and the write");
    }
    std::string inihText, simpleIniText;
    std::vector<double> median =
        MedianNanos({[&] { InihFind(file, key.c_str(), inihText); },
                     [&] { SimpleIniFind(file, key.c_str(), simpleIniText); }},
                    run.Quick());
    unlink(file);
    run.report.Comparison("typical call, peers (no echo)");
    run.report.Row("inih ini_parse", median[0]);
    run.Check(inihText + "\n" == echo, "wrong value");
    run.report.Row("SimpleIni LoadFile + GetValue", median[1]);
    run.Check(simpleIniText + "\n" == echo, "wrong value");
}

// 1,000 keys in file order from a 1,000-line file.
void BatchRead(Run &run) {
    std::string path = run.Path("batch.ini");
    constexpr long kCount = 1000;
    WriteSettingsFile(path, kCount);
    const char *file = path.c_str();
    Batch batch(kCount);
    std::vector<std::string> echoes;
    for (long i = 0; i < kCount; ++i)
        echoes.push_back(std::to_string(i) + ": " + batch.keys[i] + " = " + batch.values[i] + "\n");
    for (Sink sink : {Sink::DevNull, Sink::File, Sink::Pipe}) {
        std::vector<double> median;
        batch.Clear();
        {
            StdoutRedirect redirect(sink, run.folder);
            median = MedianNanos(
                {[&] { BatchReadFloor(file, echoes); },
                 [&] { run.library.ReadIniData(file, batch.items.data(), kCount); },
                 [&] {
                     for (const IniItem &item : batch.items)
                         run.library.ReadIniItemData(file, item.key, item.value, item.type);
                 }},
                run.Quick(), [&] { redirect.Reset(); });
        }
        run.report.Comparison(std::string("ReadIniData, 1,000 keys in file order, echo to ") +
                              SinkName(sink));
        run.report.Floor("one block scan + 1,000 writes of the echo lines", median[0]);
        double ratio = run.report.Row("Tessamere ReadIniData", median[1]);
        run.report.Note(std::string("target <= 1.20x: ") + Verdict(ratio <= 1.2));
        bool right = true;
        for (long i = 0; i < kCount; ++i)
            right = right && batch.Holds(i);
        run.Check(right, "wrong values");
        run.report.Row("Tessamere 1,000 ReadIniItemData calls", median[2]);
    }
    std::vector<std::string> found;
    double inih = MedianNanos({[&] { InihFindInOrder(file, batch.keys, found); }}, run.Quick())[0];
    unlink(file);
    run.report.Comparison("ReadIniData, peer (no echo)");
    run.report.Row("inih one ini_parse", inih);
    run.Check(found == batch.values, "wrong values");
}

std::string FileText(const std::string &path) {
    std::string content;
    std::FILE *in = std::fopen(path.c_str(), "rb");
    if (!in) throw std::runtime_error("cannot read " + path);
    char block[4096];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, in)) > 0;)
        content.append(block, got);
    std::fclose(in);
    return content;
}

void Writes(Run &run) {
    constexpr long kCount = 1000;
    Batch batch(kCount);
    // The whole-file writer writes exactly the generated file's text.
    std::string whole = run.Path("whole.ini");
    WriteSettingsFile(whole, kCount);
    std::string content = FileText(whole);
    std::vector<std::string> echoes;
    for (long i = 0; i < kCount; ++i)
        echoes.push_back(batch.values[i] + "\n");
    const char *wholeFile = whole.c_str();
    IniResult wholeResult = IniOk;
    std::vector<double> median;
    {
        StdoutRedirect redirect(Sink::DevNull, run.folder);
        median = MedianNanos(
            {[&] { ReplaceFloor(wholeFile, content, echoes); },
             [&] { wholeResult = run.library.WriteIniData(wholeFile, batch.items.data(), kCount); },
             [&] { SimpleIniWriteAll(wholeFile, batch.keys, batch.values); }},
            run.Quick());
    }
    run.report.Comparison("WriteIniData, 1,000 items, echo to /dev/null");
    run.report.Floor("temporary file: write, fsync, rename; 1,000 echo writes", median[0]);
    run.report.Row("Tessamere WriteIniData", median[1]);
    run.Check(wholeResult == IniOk, "returned " + std::to_string(wholeResult));
    run.report.Row("SimpleIni SetValue x 1,000 + SaveFile (no fsync, no echo)", median[2]);
    unlink(wholeFile);

    std::string single = run.Path("single.ini");
    WriteSettingsFile(single, kCount);
    const char *singleFile = single.c_str();
    std::string key = batch.keys[kCount / 2];
    std::int32_t number = 4711;
    IniResult singleResult = IniOk;
    median = MedianNanos({[&] { RewriteFloor(singleFile); },
                          [&] {
                              singleResult = run.library.WriteIniItemData(singleFile, key.c_str(),
                                                                          &number, IniInt);
                          },
                          [&] { SimpleIniSet(singleFile, key.c_str(), "4711"); }},
                         run.Quick());
    unlink(singleFile);
    run.report.Comparison("WriteIniItemData, 1,000-line file, middle key");
    run.report.Floor("read the file; temporary file: write, fsync, rename", median[0]);
    run.report.Row("Tessamere WriteIniItemData", median[1]);
    run.Check(singleResult == IniOk, "returned " + std::to_string(singleResult));
    run.report.Row("SimpleIni LoadFile + SetValue + SaveFile (no fsync)", median[2]);

    // A large file: the unchanged bytes are copied, never held in memory.
    const std::uint64_t large = run.smoke ? 1 << 20 : 64ull << 20;
    WriteSettingsFileOfSize(single, large);
    median = MedianNanos({[&] { RewriteFloor(singleFile); },
                          [&] {
                              singleResult = run.library.WriteIniItemData(singleFile, kAbsentKey,
                                                                          &number, IniInt);
                          }},
                         run.Slow());
    unlink(singleFile);
    run.report.Comparison("WriteIniItemData, " + SizeText(large) + " file, key at the end");
    run.report.Floor("read the file; temporary file: write, fsync, rename", median[0]);
    run.report.Row("Tessamere WriteIniItemData", median[1]);
    run.report.Note(std::string("target at most 1.2x: ") + Verdict(median[1] <= 1.2 * median[0]));
    run.Check(singleResult == IniOk, "returned " + std::to_string(singleResult));
}

void PeakMemory(Run &run) {
    const std::uint64_t sizes[2] = {run.smoke ? 64 * 1024 : 64ull << 20,
                                    run.smoke ? 1 << 20 : 1ull << 30};
    // The item writer last: it changes the file.
    const Scanner scanners[] = {Scanner::Floor, Scanner::SingleRead, Scanner::BatchRead,
                                Scanner::ItemWrite};
    constexpr int kScanners = sizeof scanners / sizeof scanners[0];
    long peak[2][kScanners];
    for (int s = 0; s < 2; ++s) {
        std::string path = run.Path("memory.ini");
        WriteSettingsFileOfSize(path, sizes[s]);
        for (int r = 0; r < kScanners; ++r) {
            peak[s][r] = PeakKibOfScan(scanners[r], path);
            run.Check(peak[s][r] > 0, "peak memory not measured");
        }
        unlink(path.c_str());
    }
    run.report.Comparison("peak resident memory of a full scan, key absent, " + SizeText(sizes[0]) +
                          " / " + SizeText(sizes[1]));
    for (int r = 0; r < kScanners; ++r) {
        long growth = peak[1][r] - peak[0][r];
        std::string subject =
            r == 0 ? "floor process" : std::string("Tessamere ") + ScannerName(scanners[r]);
        run.report.Quantity(
            subject, std::to_string(peak[0][r]) + " / " + std::to_string(peak[1][r]) + " KiB",
            "growth " + std::to_string(growth) + " KiB");
        if (r > 0)
            run.report.Note(std::string("target within 1024 KiB: ") +
                            Verdict(growth <= 1024 && growth >= -1024));
    }
}

} // namespace

} // namespace bench

int main(int argc, char **argv) {
    const std::pair<const char *, void (*)(bench::Run &)> comparisons[] = {
        {"scan", bench::FullScan},
        {"typical", bench::TypicalCall},
        {"batch", bench::BatchRead},
        {"write", bench::Writes},
        {"memory", bench::PeakMemory}};
    bool smoke = false;
    std::string only;
    int arg = 1;
    for (; arg < argc - 1; ++arg) {
        if (std::strcmp(argv[arg], "--smoke") == 0) {
            smoke = true;
        } else if (std::strcmp(argv[arg], "--only") == 0 && arg + 1 < argc - 1) {
            only = argv[++arg];
        } else {
            break;
        }
    }
    if (arg != argc - 1) {
        std::fprintf(stderr,
                     "usage: %s [--smoke] [--only scan|typical|batch|write|memory] FOLDER\n",
                     argv[0]);
        return 2;
    }
    bool known = only.empty();
    for (const auto &comparison : comparisons)
        known = known || only == comparison.first;
    if (!known) {
        std::fprintf(stderr, "%s: --only %s: no such comparison; the comparisons are:", argv[0],
                     only.c_str());
        for (const auto &comparison : comparisons)
            std::fprintf(stderr, " %s", comparison.first);
        std::fprintf(stderr, "\n");
        return 2;
    }
    bench::Run run{tessamere::test::Library(), argv[arg], smoke, {}, false};
    try {
        for (const auto &[name, compare] : comparisons) {
            if (!only.empty() && only != name) continue;
            std::fprintf(stderr, "%s...\n", name);
            compare(run);
        }
    } catch (const std::exception &failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
    // One pass on tiny inputs times nothing worth judging: say only that it ran.
    if (smoke && !run.failed)
        std::printf("smoke run: every comparison ran once on tiny inputs; nothing was judged\n");
    else
        run.report.Print(stdout);
    return run.failed ? 1 : 0;
}
