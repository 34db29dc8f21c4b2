// The behavioural cases of the library, read from a table file that every
// platform's host runs: starting file, one call, and what must come of it.
#pragma once

#include "tessamere.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessamere::test {

enum class Call { Read, Batch, Write, WriteAll };

struct CaseItem {
    std::optional<std::string> key; // empty: a null key
    IniValueType type = IniInt;
    std::optional<std::string> value; // writes: the value as written in the table; empty: null
};

struct Case {
    std::string name;
    int line = 0;                    // where the case starts in the table
    std::optional<std::string> file; // the starting file; empty: no file
    bool nullPath = false;
    Call call = Call::Read;
    std::vector<CaseItem> items;
    std::optional<std::int32_t> count; // batch calls: a count other than the items'
    IniResult result = IniOk;
    std::vector<std::string> stored; // reads: per item, "untouched" or the value
    std::string echo;
    std::optional<std::string> after; // the file afterwards; empty: as it was
    bool afterMissing = false;
};

// Parses a table; throws std::runtime_error naming the line of a fault.
std::vector<Case> ParseCases(const std::string &text);
std::vector<Case> LoadCases(const std::string &path);

// The four functions under test.
struct Exports {
    IniResult(TESSAMERE_CALL *ReadIniItemData)(const char *, const char *, void *, IniValueType);
    IniResult(TESSAMERE_CALL *WriteIniItemData)(const char *, const char *, const void *,
                                                IniValueType);
    IniResult(TESSAMERE_CALL *ReadIniData)(const char *, const IniItem *, int32_t);
    IniResult(TESSAMERE_CALL *WriteIniData)(const char *, const IniItem *, int32_t);
};

// Runs `body` and returns what it wrote on standard output.
using EchoCapture = std::function<std::string(const std::function<void()> &body)>;

// Runs one case on a settings file at `path` and returns every difference
// from what the case expects (none when it passes).
std::vector<std::string> RunCase(const Case &c, const Exports &exports, const std::string &path,
                                 const EchoCapture &capture);

// Caller storage as a case gives it to a call: kStorage bytes, each
// kUntouched before a read.
constexpr unsigned char kUntouched = 0xEE;
constexpr std::size_t kStorage = 2 * IniLineCapacity;

// The storage of a read as the table writes it, or "untouched".
std::string Describe(const unsigned char *storage, IniValueType type);

// The value a write takes, in storage of the form its type names.
void FillValue(const CaseItem &item, std::vector<unsigned char> &storage);

// Shows bytes with C escapes, for failure messages.
std::string Escaped(const std::string &bytes);

} // namespace tessamere::test
