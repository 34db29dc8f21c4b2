// The whole-file write's echo of records over several blocks of its text:
// every line once and in order, each in a write of its own, whether a write of
// the echo is interrupted or cut short anywhere, at the block edges too; one
// that fails ends the echo there, for this call and the later ones, and the
// file and the result are as if nothing had happened.
#include "../support/child_process.h"
#include "../support/mixed_records.h"
#include "../support/scratch.h"
#include "platform/os_calls.h"
#include "tessamere.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace tessamere {
namespace {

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

// Whether this call on fd 1 is to fail, with errno set; notes its kind, and
// halves `size` when the call is to come up short (a write of one byte
// cannot).
bool Fails(char kind, std::size_t &size) {
    const int call = gSeen->calls++;
    if (call < Seen::kMaxCalls) gSeen->kinds[call] = kind;
    if (call + 1 != gSeen->faultAt) return false;
    switch (gSeen->fault) {
    case Fault::Interrupt:
        errno = EINTR;
        return true;
    case Fault::Fail:
        gSeen->failedAfter = call;
        errno = EIO;
        return true;
    case Fault::Shorten:
        if (size > 1) size /= 2;
        return false;
    case Fault::None:
        break;
    }
    return false;
}

ssize_t WatchedWrite(int fd, const void *bytes, size_t size) {
    if (fd == 1 && Fails('w', size)) return -1;
    return ::write(fd, bytes, size);
}

ssize_t WatchedFlaggedWrite(int fd, const iovec *pieces, int count, off_t offset, int flags) {
    if (fd != 1 || count != 1) return ::pwritev2(fd, pieces, count, offset, flags);
    iovec piece = pieces[0];
    if (Fails('p', piece.iov_len)) return -1;
    return ::pwritev2(fd, &piece, 1, offset, flags);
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
Outcome Write(const test::MixedRecords &records, Fault fault, int at, bool closed = false) {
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

// Both calls of `run` returned IniOk, leaving the file's bytes those of `records`.
void ExpectWritten(const Outcome &run, const test::MixedRecords &records) {
    ASSERT_TRUE(run.exited) << "killed by signal " << run.status;
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.file == records.file) << "the file's bytes differ";
}

class WholeFileEcho : public testing::TestWithParam<bool> {
protected:
    void SetUp() override { gSeen = seen_.Get(); }

private:
    test::SharedWithChildren<Seen> seen_;
};

TEST_P(WholeFileEcho, EveryLineOnceWhateverAWriteOfItMeets) {
    // About 1.2 MiB: two blocks of the text.
    const test::MixedRecords records(9000, GetParam());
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
            ExpectWritten(run, records);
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
    ExpectWritten(closed, records);
    EXPECT_EQ(closed.echo, "");
}

TEST_P(WholeFileEcho, ManyShortLinesOfOneBlockEachOnceWhateverAWriteOfItMeets) {
    // Lines of about 15 bytes: more than fill one run of the block's echo.
    const test::MixedRecords records(50000, GetParam(), true);
    ASSERT_LT(records.file.size(), 1u << 20);
    const int lines = records.Count();
    for (int at = 0; at <= lines; at += 4093) {
        for (Fault fault : {Fault::None, Fault::Interrupt, Fault::Shorten}) {
            if ((at == 0) != (fault == Fault::None)) continue;
            SCOPED_TRACE("write " + std::to_string(at) + " of fd 1, fault " +
                         std::to_string(static_cast<int>(fault)));
            const Outcome run = Write(records, fault, at);
            ExpectWritten(run, records);
            EXPECT_TRUE(run.echo == records.echo + records.echo) << "the echo differs";
            if (fault == Fault::None) {
                EXPECT_EQ(gSeen->calls, 2 * lines) << "not one write per line";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Records, WholeFileEcho, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "with_line_feeds" : "plain");
                         });

} // namespace
} // namespace tessamere
