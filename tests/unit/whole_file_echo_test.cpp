// The whole-file write's echo of records over several blocks of its text:
// every line once and in order, each in a write of its own, whether a write of
// the echo is interrupted or cut short anywhere, at the block edges too; one
// that fails ends the echo there, for this call and the later ones, and the
// file and the result are as if nothing had happened.
#include "../support/child_process.h"
#include "../support/scratch.h"
#include "platform/os_calls.h"
#include "tessamere.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace tessamere {
namespace {

// About 1.25 MiB of numbers, words and strings, the file and echo they give;
// with `feeds`, some keys and strings hold line feeds.
struct Records {
    std::vector<std::string> keys, texts;
    std::vector<std::int32_t> numbers;
    std::vector<unsigned char> flags;
    std::vector<IniItem> items;
    std::string file = "[System Setup]\r\n";
    std::string echo;
    std::vector<std::size_t> lineEnds; // of the echo's lines

    explicit Records(bool feeds) {
        constexpr int kCount = 22000;
        keys.resize(kCount);
        texts.resize(kCount);
        numbers.resize(kCount);
        flags.resize(kCount);
        for (int i = 0; i < kCount; ++i) {
            keys[i] = "Key" + std::to_string(i) +
                      std::string(static_cast<std::size_t>(i % 50), 'k') +
                      (feeds && i % 89 == 0 ? "\nnext" : "");
            std::string value;
            switch (i % 4) {
            case 0:
                numbers[i] = i % 8 == 0 ? -i * 104729 : i * 7;
                items.push_back({keys[i].c_str(), &numbers[i], IniInt});
                value = std::to_string(numbers[i]);
                echo += value + "\n";
                break;
            case 1:
                flags[i] = static_cast<unsigned char>(i % 3);
                items.push_back({keys[i].c_str(), &flags[i], IniBool});
                value = flags[i] == 1 ? "True" : "False";
                echo += flags[i] != 0 ? "1\n" : "0\n";
                break;
            default:
                texts[i] = std::string(static_cast<std::size_t>(i % 61), 'a' + i % 26) +
                           (feeds && i % 7 == 0 ? "\nmore" : "");
                items.push_back({keys[i].c_str(), texts[i].data(), IniString});
                value = texts[i];
                echo += value + "\n";
                break;
            }
            lineEnds.push_back(echo.size());
            for (char c : keys[i] + " = " + value + "\n")
                file += c == '\n' ? std::string("\r\n") : std::string(1, c);
        }
    }
    std::int32_t Count() const { return static_cast<std::int32_t>(items.size()); }
};

enum class Fault { None, Interrupt, Shorten, Fail };

// What the child saw of the writes to fd 1, in memory it shares with the test.
struct Seen {
    static constexpr int kMaxCalls = 100000;
    int calls = 0;         // of either write entry on fd 1
    char kinds[kMaxCalls]; // 'p' for the flagged write, 'w' for a plain one
    int faultAt = 0;       // the call that misbehaves
    Fault fault = Fault::None;
    int failedAfter = -1; // the calls that wrote whole before the failed one
};

Seen *gSeen = nullptr;

// Whether this call on fd 1 is to misbehave; notes its kind.
Fault Next(char kind) {
    const int call = gSeen->calls++;
    if (call < Seen::kMaxCalls) gSeen->kinds[call] = kind;
    if (call + 1 != gSeen->faultAt) return Fault::None;
    if (gSeen->fault == Fault::Fail) gSeen->failedAfter = call;
    return gSeen->fault;
}

ssize_t WatchedWrite(int fd, const void *bytes, size_t size) {
    if (fd == 1) {
        switch (Next('w')) {
        case Fault::Interrupt:
            errno = EINTR;
            return -1;
        case Fault::Shorten:
            size /= 2;
            break;
        case Fault::Fail:
            errno = EIO;
            return -1;
        case Fault::None:
            break;
        }
    }
    return ::write(fd, bytes, size);
}

ssize_t WatchedFlaggedWrite(int fd, const iovec *pieces, int count, off_t offset, int flags) {
    iovec piece = pieces[0];
    if (fd == 1 && count == 1) {
        switch (Next('p')) {
        case Fault::Interrupt:
            errno = EINTR;
            return -1;
        case Fault::Shorten:
            piece.iov_len /= 2;
            break;
        case Fault::Fail:
            errno = EIO;
            return -1;
        case Fault::None:
            break;
        }
        return ::pwritev2(fd, &piece, 1, offset, flags);
    }
    return ::pwritev2(fd, pieces, count, offset, flags);
}

struct Outcome {
    bool exited = false;
    int status = -1;
    std::string echo;
    std::string file;
};

// Two whole-file writes of `records` in a child whose fd 1 is a file (or
// closed, with `closed`), the first with `fault` at the `at`-th write to fd 1:
// the status is 0 when both returned IniOk.
Outcome Write(const Records &records, Fault fault, int at, bool closed = false) {
    test::ScratchDir dir;
    const std::string path = dir.File("w.ini");
    const std::string echoPath = dir.File("echo.txt");
    *gSeen = Seen{};
    gSeen->fault = fault;
    gSeen->faultAt = at;
    const test::ChildOutcome outcome = test::RunInChild([&] {
        const int echo = open(echoPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (echo < 0 || dup2(echo, 1) < 0) return 2;
        close(echo);
        if (closed) close(1);
        gOsCalls.write = WatchedWrite;
        gOsCalls.pwritev2 = WatchedFlaggedWrite;
        const IniResult first = WriteIniData(path.c_str(), records.items.data(), records.Count());
        gSeen->faultAt = 0;
        const IniResult second = WriteIniData(path.c_str(), records.items.data(), records.Count());
        return first == IniOk && second == IniOk ? 0 : 1;
    });
    return {outcome.exited, outcome.status, test::ReadBytes(echoPath), test::ReadBytes(path)};
}

class WholeFileEcho : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        void *shared =
            mmap(nullptr, sizeof(Seen), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(shared, MAP_FAILED);
        gSeen = new (shared) Seen;
    }
    void TearDown() override { munmap(gSeen, sizeof(Seen)); }
};

TEST_P(WholeFileEcho, EveryLineOnceWhateverAWriteOfItMeets) {
    const Records records(GetParam());
    ASSERT_GT(records.file.size(), 1u << 20);
    const Outcome clean = Write(records, Fault::None, 0);
    ASSERT_TRUE(clean.exited && clean.status == 0) << "status " << clean.status;
    ASSERT_TRUE(clean.file == records.file) << "the file's bytes differ";
    // The second call echoes it all again.
    ASSERT_TRUE(clean.echo == records.echo + records.echo) << "the echo differs";
    const int lines = records.Count();
    ASSERT_EQ(gSeen->calls, 2 * lines) << "not one write per line";
    // The first calls, the last, and those on each side of every change of
    // write: where the flagged writes of a block give way to plain ones, and
    // where the next block's flagged writes begin.
    std::vector<int> ats = {1, 2, lines - 1, lines};
    for (int call = 1; call < lines; ++call)
        if (gSeen->kinds[call] != gSeen->kinds[call - 1])
            for (int at : {call, call + 1, call + 2})
                if (at <= lines) ats.push_back(at);
    ASSERT_GT(ats.size(), 4u * 3) << "no block edge seen";
    for (int at : ats) {
        for (Fault fault : {Fault::Interrupt, Fault::Shorten, Fault::Fail}) {
            SCOPED_TRACE("write " + std::to_string(at) + " of fd 1, fault " +
                         std::to_string(static_cast<int>(fault)));
            const Outcome run = Write(records, fault, at);
            ASSERT_TRUE(run.exited) << "killed by signal " << run.status;
            EXPECT_EQ(run.status, 0);
            EXPECT_TRUE(run.file == records.file) << "the file's bytes differ";
            if (fault != Fault::Fail) {
                EXPECT_TRUE(run.echo == records.echo + records.echo) << "the echo differs";
                continue;
            }
            // The lines before the failed one, then nothing more, not even
            // from the next call.
            ASSERT_EQ(gSeen->failedAfter, at - 1);
            const std::size_t before = at == 1 ? 0 : records.lineEnds[at - 2];
            EXPECT_TRUE(run.echo == records.echo.substr(0, before))
                << "the echo holds " << run.echo.size() << " bytes, not " << before;
        }
    }
    const Outcome closed = Write(records, Fault::None, 0, true);
    ASSERT_TRUE(closed.exited) << "killed by signal " << closed.status;
    EXPECT_EQ(closed.status, 0);
    EXPECT_TRUE(closed.file == records.file) << "the file's bytes differ";
    EXPECT_EQ(closed.echo, "");
}

INSTANTIATE_TEST_SUITE_P(Records, WholeFileEcho, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "with_line_feeds" : "plain");
                         });

} // namespace
} // namespace tessamere
