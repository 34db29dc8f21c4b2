// The benchmark run: every comparison on the same generated files in one run,
// the library loaded by path as a host loads it, and one table at the end.
//
//   tessamere_bench [--smoke] [--only NAME] FOLDER
//   tessamere_bench --plot DATA [--top BYTES] FOLDER
//   tessamere_bench --plot-lines DATA FOLDER
//
// FOLDER receives the generated files (the large ones are deleted again);
// --smoke uses tiny files and runs every subject once, to prove it still works
// (its targets are not judged); --only runs one comparison; --plot measures
// every export against file size, 4 KiB up to --top (default 1 GiB), and
// writes the data files for the plots into DATA; --plot-lines measures the
// typical call against the number of lines before its key, 1 to 10,000.
#include "floors.h"
#include "inputs.h"
#include "peak_memory.h"
#include "peers.h"
#include "plot.h"
#include "report.h"
#include "stdout_redirect.h"
#include "support/host_library.h"
#include "timing.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace bench {

namespace {

using tessamere::test::HostLibrary;

// What the comparisons share: each gets the same Run by reference, generates its files in folder,
// adds its rows to report and sets failed when a subject did not work. The library must outlive
// it, as only a reference is kept.
struct Run {
    const HostLibrary &library;
    std::string folder;
    bool smoke;
    Report report;
    bool failed = false;

    // Quick is the usual plan. Slow serves what takes long on large inputs: two peers on the 64
    // MiB scan, 10,000 reversed keys, and the rewriting of a large file. In a smoke run the two
    // are the same.
    TimingPlan Quick() const { return smoke ? TimingPlan{1, 0} : TimingPlan{15, 0.03}; }
    TimingPlan Slow() const { return smoke ? TimingPlan{1, 0} : TimingPlan{5, 0}; }
    std::string Path(const char *name) const { return folder + "/" + name; }
    // Notes a subject that did not do its work; the run then fails.
    void Check(bool worked, const std::string &fault) {
        // Does not throw, so the remaining comparisons still run. failed is never set back: one
        // fault decides the exit status.
        if (worked) return;
        report.Note("FAILED: " + fault);
        failed = true;
    }
    // A missed target goes to the report but, unlike a fault, leaves failed alone, so it does not
    // change the exit status.
    void Target(const std::string &text, bool met) { report.Target(text, met); }
};

// The shift drops the remainder: 65,536 gives "64 KiB", 1 << 20 gives "1 MiB", and 1 GiB is shown
// as "1024 MiB".
std::string SizeText(std::uint64_t bytes) {
    return bytes >= (1u << 20) ? std::to_string(bytes >> 20) + " MiB"
                               : std::to_string(bytes >> 10) + " KiB";
}

// "100,000" and the like.
std::string Count(long count) {
    std::string digits = std::to_string(count);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when the digits from there to the end are a multiple of
        // three. For 100000 that holds at i = 3, and also at i = 0, where the first test keeps a
        // comma from leading. The count must not be negative, as the minus sign would be taken for
        // a digit.
        if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    return text;
}

// The full scan of a file without the key, on each line shape; the peers on
// the mixed one.
void FullScan(Run &run) {
    std::uint64_t bytes = run.smoke ? 64 * 1024 : 64ull << 20;
    // The four shapes reuse one name in turn, and the file is deleted at the end of each round, so
    // at most one of these large files lies in the folder.
    for (Shape shape : {Shape::Mixed, Shape::Short, Shape::Long, Shape::SharedLetter}) {
        std::string path = run.Path("scan.ini");
        WriteSettingsFileOfSize(path, bytes, shape);
        const char *file = path.c_str();
        std::int32_t value = 0;
        // The medians are picked by the order of the subjects: 0 the plain floor, 1 the guarded
        // one, 2 the library, 3 the read alone. A subject put in the middle shifts the indexes of
        // those after it.
        std::vector<double> median =
            MedianNanos({[&] { ScanFloor(file); }, [&] { ScanFloor(file, true); },
                         [&] { run.library.ReadIniItemData(file, kAbsentKey, &value, IniInt); },
                         [&] { ReadAloneFloor(file, kReadAloneBlock); }},
                        run.Quick());
        run.report.Comparison("full scan, key absent, " + SizeText(bytes) + ", " +
                              ShapeName(shape));
        run.report.Floor("read 64 KiB blocks, count line feeds with memchr", median[0]);
        run.report.GuardedFloor("the same with O_NONBLOCK + fstat", median[1]);
        run.report.Row("read alone in 256 KiB blocks, as the library reads", median[3],
                       "the kernel's copy: no scan goes below it");
        double ratio = run.report.Row("Tessamere ReadIniItemData", median[2]);
        run.Target("<= 0.80x", ratio <= 0.8);
        if (shape == Shape::Mixed) {
            std::string text;
            std::vector<double> peers =
                MedianNanos({[&] { InihFind(file, kAbsentKey, text); }}, run.Quick());
            std::vector<double> slow = MedianNanos({[&] { SimpleIniFind(file, kAbsentKey, text); },
                                                    [&] { KeyFileFind(file, kAbsentKey, text); }},
                                                   run.Slow());
            run.report.Row("inih ini_parse", peers[0]);
            // The peer's time over the library's, so here larger is better, while the other
            // targets want a small ratio: 500 ms against 40 ms gives 12.5 and meets the 10.
            double faster = peers[0] / median[2];
            run.report.Note("Tessamere " + FormatRatio(faster) + " faster");
            run.Target(">= 10x", faster >= 10);
            run.report.Row("SimpleIni LoadFile + GetValue", slow[0]);
            run.report.Row("GKeyFile g_key_file_load_from_file + g_key_file_get_value", slow[1]);
            run.report.Note("iniparser: on 1 MiB below");
        }
        unlink(file);
    }
    // Every peer on a file that iniparser loads in reasonable time: its
    // dictionary finds each new key by a linear search, so a load of n lines
    // takes about n squared steps (some 20 minutes a call at 64 MiB).
    std::string path = run.Path("scan.ini");
    bytes = run.smoke ? 64 * 1024 : 1 << 20;
    WriteSettingsFileOfSize(path, bytes);
    const char *file = path.c_str();
    std::int32_t value = 0;
    std::string text;
    // All seven subjects share one file and one plan, so their medians can be compared with one
    // another. No target is judged on this smaller file.
    std::vector<double> median = MedianNanos(
        {[&] { ScanFloor(file); }, [&] { ScanFloor(file, true); },
         [&] { run.library.ReadIniItemData(file, kAbsentKey, &value, IniInt); },
         [&] { InihFind(file, kAbsentKey, text); }, [&] { SimpleIniFind(file, kAbsentKey, text); },
         [&] { IniparserFind(file, kAbsentKey, text); },
         [&] { KeyFileFind(file, kAbsentKey, text); }},
        run.Quick());
    unlink(file);
    run.report.Comparison("full scan, key absent, " + SizeText(bytes) +
                          ", mixed lines, every peer");
    run.report.Floor("read 64 KiB blocks, count line feeds with memchr", median[0]);
    run.report.GuardedFloor("the same with O_NONBLOCK + fstat", median[1]);
    run.report.Row("Tessamere ReadIniItemData", median[2]);
    run.report.Row("inih ini_parse", median[3]);
    run.report.Row("SimpleIni LoadFile + GetValue", median[4]);
    run.report.Row("iniparser iniparser_load + iniparser_getstring", median[5]);
    run.report.Row("GKeyFile g_key_file_load_from_file + g_key_file_get_value", median[6]);
}

// One key from a 40-line file, with the echo on each sink; the peers once.
void TypicalCall(Run &run) {
    std::string path = run.Path("typical.ini");
    constexpr long kLines = 39; // and the header
    WriteSettingsFile(path, kLines);
    const char *file = path.c_str();
    // Index 38, the last line, so that the search has to go through the whole file. Its key is
    // "Level38", since 38 % 16 is 6, and as 38 is even its value is a number: 38 * 7919 is
    // 300,922, of which the remainder by 100,000 is 922.
    long last = kLines - 1;
    std::string key = GeneratedKey(last);
    std::string echo = GeneratedValue(last) + "\n";
    std::int32_t value = 0;
    for (Sink sink : {Sink::DevNull, Sink::File, Sink::Pipe}) {
        std::vector<double> median;
        {
            // Lives in a block of its own so that standard output is redirected during the timing
            // and no longer.
            StdoutRedirect redirect(sink, run.folder);
            // Three pairs of subjects differ by the echo alone, and the rows below subtract them:
            // the floor (0 and 4), the library (2 and 3) and the least with the guarantees (5 and
            // 6). Reordering the subjects means changing those indexes too.
            median = MedianNanos(
                {[&] { TypicalCallFloor(file, echo); },
                 [&] { GuardedTypicalCallFloor(file, echo); },
                 [&] { run.library.ReadIniItemData(file, key.c_str(), &value, IniInt); },
                 [&] { run.library.ReadIniItemData(file, kAbsentKey, &value, IniInt); },
                 [&] { ReadOnceFloor(file); }, [&] { LeastGuardedTypicalCallFloor(file, echo); },
                 [&] { LeastGuardedTypicalCallFloor(file, {}); }},
                run.Quick(), [&] { redirect.Reset(); });
        }
        run.report.Comparison(std::string("typical call, 40 lines, key on the last, echo to ") +
                              SinkName(sink));
        run.report.Floor("open + read + close, one write of the echo line", median[0]);
        run.report.GuardedFloor("the same + fstat, SIGPIPE mask pair, stdio echo + flush",
                                median[1]);
        run.report.Row("the least with the library's guarantees: + O_NONBLOCK, fstat, "
                       "getrlimit, the echo in one pwritev2 (RWF_NOSIGNAL)",
                       median[5], "no scan: what the target is held to");
        run.report.Row("Tessamere ReadIniItemData", median[2]);
        // Held against the least with the same guarantees and not against the bare floor: 2,060 ns
        // against 2,000 ns gives 1.03 and passes.
        double own = median[2] / median[5];
        run.report.Note(FormatRatio(own) + " the least with the guarantees");
        run.Target("<= 1.05x of it", own <= 1.05);
        // value is shared by the call that finds its key and the one that does not, so this passes
        // only if it holds 922 when both are done.
        run.Check(std::to_string(value) + "\n" == echo, "wrong value");
        run.report.Row("Tessamere ReadIniItemData, key absent (no echo)", median[3]);
        run.report.Comparison(std::string("echo of one value line to ") + SinkName(sink));
        // The echo is not timed by itself but taken as the difference of two medians. Noise in
        // either goes into it, so a cheap echo can even come out negative.
        run.report.Floor("the floor's write: typical floor minus open + read + close",
                         median[0] - median[4]);
        run.report.Row("the least's echo: getrlimit + pwritev2 (the least minus its read)",
                       median[5] - median[6]);
        run.report.Row("Tessamere's echo: key found minus key absent", median[2] - median[3],
                       "the value stored and formatted, the stream's look, the guard, "
                       "getrlimit and the write");
    }
    // One string per peer, so that a peer that finds nothing cannot pass with the value of
    // another.
    std::string inihText, simpleIniText, iniparserText, keyFileText;
    std::vector<double> median =
        MedianNanos({[&] { InihFind(file, key.c_str(), inihText); },
                     [&] { SimpleIniFind(file, key.c_str(), simpleIniText); },
                     [&] { IniparserFind(file, key.c_str(), iniparserText); },
                     [&] { KeyFileFind(file, key.c_str(), keyFileText); }},
                    run.Quick());
    // The peers' results lie in memory by now; the checks below do not need the file.
    unlink(file);
    run.report.Comparison("typical call, peers (no echo)");
    run.report.Row("inih ini_parse", median[0]);
    run.Check(inihText + "\n" == echo, "wrong value");
    run.report.Row("SimpleIni LoadFile + GetValue", median[1]);
    run.Check(simpleIniText + "\n" == echo, "wrong value");
    run.report.Row("iniparser iniparser_load + iniparser_getstring", median[2]);
    run.Check(iniparserText + "\n" == echo, "wrong value");
    run.report.Row("GKeyFile g_key_file_load_from_file + g_key_file_get_value", median[3]);
    run.Check(keyFileText + "\n" == echo, "wrong value");
}

// Means something only after Batch::Clear and a read, since a new batch already holds the right
// values. An empty batch counts as held.
bool AllHeld(const Batch &batch) {
    for (std::size_t i = 0; i < batch.items.size(); ++i)
        if (!batch.Holds(i)) return false;
    return true;
}

// 1,000 keys in file order from a 1,000-line file, on each echo sink.
void BatchRead(Run &run) {
    std::string path = run.Path("batch.ini");
    constexpr long kCount = 1000;
    WriteSettingsFile(path, kCount);
    const char *file = path.c_str();
    Batch batch(kCount);
    // Built once before the timing, so that the floor pays for the writes and not for putting the
    // text together.
    std::vector<std::string> echoes = batch.Echoes();
    for (Sink sink : {Sink::DevNull, Sink::File, Sink::Pipe}) {
        std::vector<double> median;
        // The constructor filled the storage with the right values, and an earlier sink's round
        // left its own there. Without clearing them, a read that stores nothing would pass the
        // check below.
        batch.Clear();
        {
            StdoutRedirect redirect(sink, run.folder);
            // The plain loop, the batch call and the single calls store into the same records,
            // while the first floor stores nothing. The single calls ask for the same keys one at
            // a time, which shows what the batch call gains by taking them together.
            median = MedianNanos(
                {[&] { BatchReadFloor(file, echoes); },
                 [&] { PlainBatchFloor(file, batch.items.data(), kCount, true); },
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
        run.report.GuardedFloor("the plain C loop below + fstat, SIGPIPE mask pair", median[1]);
        double ratio = run.report.Row("Tessamere ReadIniData", median[2]);
        run.Target("<= 1.20x", ratio <= 1.2);
        run.Check(AllHeld(batch), "wrong values");
        run.report.Row("Tessamere 1,000 ReadIniItemData calls", median[3]);
    }
    // found, peers and names go by the same index, so the four peers must stand in one order in
    // all three.
    std::vector<std::string> found[4];
    std::vector<double> peers = MedianNanos({[&] { InihFindInOrder(file, batch.keys, found[0]); },
                                             [&] { SimpleIniFindAll(file, batch.keys, found[1]); },
                                             [&] { IniparserFindAll(file, batch.keys, found[2]); },
                                             [&] { KeyFileFindAll(file, batch.keys, found[3]); }},
                                            run.Quick());
    unlink(file);
    run.report.Comparison("ReadIniData, peers (no echo)");
    const char *names[] = {"inih one ini_parse", "SimpleIni LoadFile + 1,000 GetValue",
                           "iniparser iniparser_load + 1,000 iniparser_getstring",
                           "GKeyFile one load + 1,000 g_key_file_get_value"};
    for (int p = 0; p < 4; ++p) {
        run.report.Row(names[p], peers[p]);
        // Compares number, order and text of the values at once, so a peer that leaves out a key
        // fails too.
        run.Check(found[p] == batch.values, std::string("wrong values: ") + names[p]);
    }
}

// The batch read's own work against the same algorithm as a plain C loop,
// keys in file order and reversed (each key then behind the last match).
void BatchWork(Run &run) {
    struct Case {
        long count;
        bool reversed;
    };
    // In file order the plain loop looks at each line once, so 100,000 keys remain feasible.
    // Reversed, each key after the first runs to the end of the file, misses, and is found from
    // the top, which together is about one full pass. That makes some n * n lines: a million for
    // 1,000 keys, 100 million for 10,000, which is why the large reversed case has fewer keys.
    const Case cases[] = {{run.smoke ? 10 : 1000, false},
                          {run.smoke ? 100 : 100000, false},
                          {run.smoke ? 10 : 1000, true},
                          {run.smoke ? 100 : 10000, true}};
    for (const Case &c : cases) {
        std::string path = run.Path("work.ini");
        WriteSettingsFile(path, c.count);
        const char *file = path.c_str();
        std::vector<long> lines;
        // Reversed, a count of 10 gives 9, 8 and so on down to 0, so the first key asked for is on
        // the last line of the file.
        for (long i = 0; i < c.count; ++i)
            lines.push_back(c.reversed ? c.count - 1 - i : i);
        Batch batch(lines);
        auto count = static_cast<int>(c.count);
        // True just for the 10,000 reversed keys, whose 100 million line visits a call need the
        // slow plan.
        bool large = c.reversed && c.count > 1000;
        std::vector<double> median;
        // The new batch already holds its values; they must go before the timing, or the check at
        // the end of the round would prove nothing.
        batch.Clear();
        {
            StdoutRedirect redirect(Sink::DevNull, run.folder);
            median =
                MedianNanos({[&] { PlainBatchFloor(file, batch.items.data(), count, false); },
                             [&] { PlainBatchFloor(file, batch.items.data(), count, true); },
                             [&] { run.library.ReadIniData(file, batch.items.data(), count); }},
                            large ? run.Slow() : run.Quick());
        }
        unlink(file);
        run.report.Comparison("ReadIniData's own work, " + Count(c.count) + " keys " +
                              (c.reversed ? "reversed" : "in file order") + ", echo to /dev/null");
        run.report.Floor("plain C loop of the same algorithm, stdio echo + flush per line",
                         median[0]);
        run.report.GuardedFloor("the same + fstat, SIGPIPE mask pair", median[1]);
        double ratio = run.report.Row("Tessamere ReadIniData", median[2]);
        run.Target("<= 1.05x", ratio <= 1.05);
        run.Check(AllHeld(batch), "wrong values");
    }
}

std::string FileText(const std::string &path) {
    std::string content;
    std::FILE *in = std::fopen(path.c_str(), "rb");
    if (!in) throw std::runtime_error("cannot read " + path);
    char block[4096];
    // fread gives 0 at the end of the file and on an error alike, so what was read until then is
    // returned.
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, in)) > 0;)
        content.append(block, got);
    std::fclose(in);
    return content;
}

// A negative figure, which stands for a failed measurement, is printed as it is; the callers mark
// the run as failed with a Check of their own.
std::string Kib(long kib) {
    return std::to_string(kib) + " KiB";
}

// One whole-file write of `items`, which make the text `content` (the
// generated file at `path`), against the floors that write the same bytes and
// echo the same lines; SimpleIni writes `keys` and `values`.
void WholeFileWrite(Run &run, const std::string &title, const std::string &path,
                    const std::vector<IniItem> &items, const std::string &content,
                    const std::vector<std::string> &echoes, const std::vector<std::string> &keys,
                    const std::vector<std::string> &values) {
    // The file at path must exist before the call, since some subjects open it first, and it is
    // gone afterwards: a caller that wants to use the name again generates it anew. The records
    // may point into the caller's text or batch, which has to last until the return.
    const char *file = path.c_str();
    const auto count = static_cast<std::int32_t>(items.size());
    IniResult result = IniOk;
    std::vector<double> median;
    {
        StdoutRedirect redirect(Sink::DevNull, run.folder);
        // Index 6, the least with all the writer's calls, is reported before the library's index
        // 2, so the order of the rows is not the order of the medians.
        median = MedianNanos({[&] { ReplaceFloor(file, content, echoes); },
                              [&] { ReplaceFloor(file, content, echoes, true); },
                              [&] { result = run.library.WriteIniData(file, items.data(), count); },
                              [&] { SimpleIniWriteAll(file, keys, values); },
                              [&] { IniparserWriteAll(file, keys, values); },
                              [&] { KeyFileWriteAll(file, keys, values); },
                              [&] { LeastGuardedReplaceFloor(file, content, echoes); }},
                             run.Quick());
        // The peers and the last floor have overwritten the file since the library's timed calls.
        // One more library write puts its own bytes there for the comparison below. After a fault
        // it is left out, so that the error code already seen is the one reported. It stands
        // inside the block so that its echo is redirected too.
        result = result == IniOk ? run.library.WriteIniData(file, items.data(), count) : result;
    }
    run.Check(result == IniOk, "returned " + std::to_string(result));
    // Compared byte for byte, and before the memory measurement, which writes to the same path.
    run.Check(FileText(path) == content, "wrong file text");
    long peak = PeakGrowthKib(Subject::WriteItems, path);
    run.report.Comparison("WriteIniData, " + title + ", echo to /dev/null");
    run.report.Floor("temporary file: write, fsync, rename; " + Count(count) + " echo writes",
                     median[0]);
    run.report.GuardedFloor("the same + flock, fstat, folder fsync, SIGPIPE mask pair", median[1]);
    run.report.Row("the least with all the writer's calls: + the name looked at around the lock, "
                   "the folder listed for leftovers, an unnamed file linked through /proc, owner, "
                   "mode, attributes and flags carried, SIGXFSZ held, the first 16 echo lines in "
                   "pwritev2",
                   median[6], "no work of the library's own");
    run.report.Row("Tessamere WriteIniData", median[2]);
    run.report.Note(FormatRatio(median[2] / median[6]) + " the least with all its calls");
    // The target goes by the guarded floor, while the note above goes by the least with all the
    // calls. With 10 ms for the guarded floor, the library may take 10.5 ms.
    run.Target("at most 1.05x the same guarantees floor", median[2] <= 1.05 * median[1]);
    run.report.Quantity("Tessamere WriteIniData, peak memory growth", Kib(peak));
    run.Check(peak >= 0, "peak memory not measured");
    run.report.Row("SimpleIni SetValue x " + Count(count) + " + SaveFile (no fsync, no echo)",
                   median[3]);
    run.report.Row("iniparser iniparser_set x " + Count(count) +
                       " + iniparser_dump_ini to fopen (no fsync, no echo)",
                   median[4]);
    run.report.Row("GKeyFile g_key_file_set_value x " + Count(count) +
                       " + g_key_file_save_to_file (temporary file, fsync, rename; no echo)",
                   median[5]);
    unlink(file);
}

void Writes(Run &run) {
    constexpr long kCount = 1000;
    // A new batch already holds the generated values, which is what a writer needs. It has to stay
    // alive as long as its items are used, since they point into it.
    Batch batch(kCount);
    // The whole-file writer writes exactly the generated file's text: 1,000
    // numbers and strings, and a file's own lines as strings.
    std::string whole = run.Path("whole.ini");
    WriteSettingsFile(whole, kCount);
    // These lines carry the value alone, without the record number and key that Batch::Echoes puts
    // before it.
    std::vector<std::string> echoes;
    for (long i = 0; i < kCount; ++i)
        echoes.push_back(batch.values[i] + "\n");
    // FileText reads the file before the call begins, so content is the generated text and not
    // what one of the subjects left behind.
    WholeFileWrite(run, "1,000 items", whole, batch.items, FileText(whole), echoes, batch.keys,
                   batch.values);
    const std::uint64_t bytes = run.smoke ? 64 * 1024 : 1 << 20;
    // The call above deleted the file, so the name is free for a second one with other content.
    WriteSettingsFileOfSize(whole, bytes);
    const std::string content = FileText(whole);
    // ItemsOf writes terminators into the text it is given, so it gets a copy; content stays
    // intact for the floors and the final comparison. text must not change while items is in use,
    // as the records point into it.
    std::string text = content;
    echoes.clear();
    std::vector<IniItem> items = ItemsOf(text, &echoes);
    std::vector<std::string> keys, values;
    // Two of the records' three fields are enough for the peers, which take plain strings. Both
    // are terminated by now and can be copied as C strings.
    for (const IniItem &item : items) {
        keys.emplace_back(item.key);
        values.emplace_back(static_cast<const char *>(item.value));
    }
    WholeFileWrite(run,
                   SizeText(bytes) + " of the file's own items (" +
                       Count(static_cast<long>(items.size())) + ")",
                   whole, items, content, echoes, keys, values);

    std::string single = run.Path("single.ini");
    WriteSettingsFile(single, kCount);
    const char *singleFile = single.c_str();
    std::string key = batch.keys[kCount / 2];
    std::int32_t number = 4711;
    IniResult singleResult = IniOk;
    // The floors put the file's own bytes back and leave the value as it is: they show the cost of
    // reading and replacing, while finding and changing the line is on the library's side.
    std::vector<double> median =
        MedianNanos({[&] { RewriteFloor(singleFile); }, [&] { RewriteFloor(singleFile, true); },
                     [&] {
                         singleResult =
                             run.library.WriteIniItemData(singleFile, key.c_str(), &number, IniInt);
                     },
                     [&] { SimpleIniSet(singleFile, key.c_str(), "4711"); }},
                    run.Quick());
    // The timed subjects have changed the file, so the memory measurement starts from a fresh one,
    // in which its new key is still missing.
    WriteSettingsFile(single, kCount);
    long singlePeak = PeakGrowthKib(Subject::WriteItem, single);
    unlink(singleFile);
    run.report.Comparison("WriteIniItemData, 1,000-line file, middle key");
    run.report.Floor("read the file; temporary file: write, fsync, rename", median[0]);
    run.report.GuardedFloor("the same + flock, fstat, folder fsync", median[1]);
    run.report.Row("Tessamere WriteIniItemData", median[2]);
    run.Check(singleResult == IniOk, "returned " + std::to_string(singleResult));
    run.report.Quantity("Tessamere WriteIniItemData (a new key), peak memory growth",
                        Kib(singlePeak));
    run.Check(singlePeak >= 0, "peak memory not measured");
    run.report.Row("SimpleIni LoadFile + SetValue + SaveFile (no fsync)", median[3]);

    // A large file: the unchanged bytes are copied file to file.
    const std::uint64_t large = run.smoke ? 1 << 20 : 64ull << 20;
    WriteSettingsFileOfSize(single, large);
    // kAbsentKey stands on no generated line, so the whole file has to be searched before the key
    // can be added. The slow plan is used because one call handles 64 MiB.
    median =
        MedianNanos({[&] { RewriteFloor(singleFile); }, [&] { RewriteFloor(singleFile, true); },
                     [&] {
                         singleResult =
                             run.library.WriteIniItemData(singleFile, kAbsentKey, &number, IniInt);
                     }},
                    run.Slow());
    unlink(singleFile);
    run.report.Comparison("WriteIniItemData, " + SizeText(large) + " file, key at the end");
    run.report.Floor("read the file; temporary file: write, fsync, rename", median[0]);
    run.report.GuardedFloor("the same + flock, fstat, folder fsync", median[1]);
    run.report.Row("Tessamere WriteIniItemData", median[2]);
    // Judged against the bare floor, although the library also takes the lock and flushes the
    // folder: at 100 ms for the floor the limit is 120 ms.
    run.Target("at most 1.2x the floor", median[2] <= 1.2 * median[0]);
    run.Check(singleResult == IniOk, "returned " + std::to_string(singleResult));
}

void PeakMemory(Run &run) {
    // In both kinds of run the second file is 16 times the first, so memory that grows with the
    // file shows as a gap between the two figures.
    const std::uint64_t sizes[2] = {run.smoke ? 64 * 1024 : 64ull << 20,
                                    run.smoke ? 1 << 20 : 1ull << 30};
    // The floor has to stay first, as its label below goes by r == 0. The others are told apart by
    // their value and may change places.
    const Subject subjects[] = {Subject::Floor, Subject::ReadItem, Subject::ReadItems,
                                Subject::WriteItem, Subject::WriteItems};
    constexpr int kSubjects = sizeof subjects / sizeof subjects[0];
    // Indexed by size, then by subject. It is filled completely before the rows are made, because
    // a row shows both sizes.
    long peak[2][kSubjects];
    for (int s = 0; s < 2; ++s) {
        std::string path = run.Path("memory.ini");
        for (int r = 0; r < kSubjects; ++r) {
            // Each call starts from the same file; the writers change it.
            WriteSettingsFileOfSize(path, sizes[s]);
            peak[s][r] = PeakGrowthKib(subjects[r], path);
            // A negative result would pass the limits below like a small number, so this check is
            // what makes a failed measurement count.
            run.Check(peak[s][r] >= 0, "peak memory not measured");
        }
        unlink(path.c_str());
    }
    run.report.Comparison("peak resident memory growth of one call, " + SizeText(sizes[0]) + " / " +
                          SizeText(sizes[1]) + " file");
    for (int r = 0; r < kSubjects; ++r) {
        std::string subject =
            r == 0 ? "floor's scan" : std::string("Tessamere ") + SubjectName(subjects[r]);
        if (subjects[r] == Subject::WriteItem) subject += " (a new key)";
        if (subjects[r] == Subject::WriteItems) subject += " (the file's own lines)";
        run.report.Quantity(subject, Kib(peak[0][r]) + " / " + Kib(peak[1][r]));
        // Judged on the larger file alone: in a full run 1,024 KiB is about a thousandth of its 1
        // GiB, so a call that kept the file in memory would miss it by far.
        if (subjects[r] == Subject::ReadItem || subjects[r] == Subject::ReadItems ||
            subjects[r] == Subject::WriteItem)
            run.Target("within 1024 KiB", peak[1][r] <= 1024);
        // Both sizes are held to the same limit, wider than the one above, so this writer too must
        // not grow with the file.
        if (subjects[r] == Subject::WriteItems)
            run.Target("within 4096 KiB", peak[0][r] <= 4096 && peak[1][r] <= 4096);
    }
}

} // namespace

} // namespace bench

int main(int argc, char **argv) {
    // The names that --only accepts, in the order in which a full run goes through them. The usage
    // text is built from the same table, so a new comparison needs just one more entry.
    const std::pair<const char *, void (*)(bench::Run &)> comparisons[] = {
        {"scan", bench::FullScan},  {"typical", bench::TypicalCall}, {"batch", bench::BatchRead},
        {"work", bench::BatchWork}, {"write", bench::Writes},        {"memory", bench::PeakMemory}};
    std::string names;
    // Gives "scan|typical|batch|work|write|memory": the first name goes in bare, the later ones
    // after a bar.
    for (const auto &[name, compare] : comparisons)
        names += names.empty() ? name : std::string("|") + name;
    bool smoke = false;
    std::string only, plotData, linesData;
    std::uint64_t top = 1ull << 30;
    int arg = 1;
    // Stops before the last argument, which is left for FOLDER. An option's value must come before
    // that one too: with "--only scan out" the option takes scan and arg ends at out, while
    // "--only out" falls through to the break and so to the usage text.
    for (; arg < argc - 1; ++arg) {
        if (std::strcmp(argv[arg], "--smoke") == 0) {
            smoke = true;
        } else if (std::strcmp(argv[arg], "--only") == 0 && arg + 1 < argc - 1) {
            only = argv[++arg];
        } else if (std::strcmp(argv[arg], "--plot") == 0 && arg + 1 < argc - 1) {
            plotData = argv[++arg];
        } else if (std::strcmp(argv[arg], "--plot-lines") == 0 && arg + 1 < argc - 1) {
            linesData = argv[++arg];
        } else if (std::strcmp(argv[arg], "--top") == 0 && arg + 1 < argc - 1) {
            // Text that does not start with a number gives 0, since strtoull's end pointer is not
            // asked for.
            top = std::strtoull(argv[++arg], nullptr, 10);
        } else {
            break;
        }
    }
    // No --only counts as known; otherwise one of the table's names has to match in full.
    bool known = only.empty();
    for (const auto &[name, compare] : comparisons)
        known = known || only == name;
    // arg stays short of the last argument after an option that is not understood. With no
    // arguments at all it lies past it: argc is 1, so arg stays at 1 while argc - 1 is 0.
    if (arg != argc - 1 || !known) {
        if (!known) std::fprintf(stderr, "no comparison named \"%s\"\n", only.c_str());
        std::fprintf(stderr,
                     "usage: %s [--smoke] [--only %s] FOLDER\n"
                     "       %s --plot DATA [--top BYTES] FOLDER\n"
                     "       %s --plot-lines DATA FOLDER\n",
                     argv[0], names.c_str(), argv[0], argv[0]);
        // 2 stands for a wrong command line and 1 for a failed run, so that a script can tell them
        // apart.
        return 2;
    }
    try {
        // A plot run ends here without any comparison, so --smoke and --only have no effect on it.
        // Both plots may be asked for at once and then run one after the other.
        if (!plotData.empty() || !linesData.empty()) {
            if (!plotData.empty())
                bench::Plot(tessamere::test::Library(), argv[arg], top, plotData);
            if (!linesData.empty())
                bench::PlotLines(tessamere::test::Library(), argv[arg], linesData);
            return 0;
        }
        // One Run for the whole loop, so that the comparisons add to a single report and a single
        // failed flag.
        bench::Run run{tessamere::test::Library(), argv[arg], smoke, bench::Report(!smoke)};
        for (const auto &[name, compare] : comparisons) {
            if (!only.empty() && only != name) continue;
            // Progress goes to standard error, which keeps it out of the table on standard output.
            std::fprintf(stderr, "%s...\n", name);
            compare(run);
        }
        // One pass on tiny inputs times nothing worth judging: say only that
        // it ran, or show the table when a subject failed.
        if (smoke && !run.failed)
            std::printf("smoke run: every comparison ran once on tiny inputs; nothing was "
                        "judged\n");
        else
            run.report.Print(stdout);
        return run.failed ? 1 : 0;
    } catch (const std::exception &failure) {
        // Reached when a comparison throws, for example because a file cannot be created. The
        // table is not printed then, and the rows gathered so far are lost.
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
}
