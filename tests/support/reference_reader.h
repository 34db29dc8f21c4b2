// A plain model of how the readers see a settings file, written straight from
// the format rules and taking one byte at a time. The fuzz targets and the unit
// tests hold the library's fast line scanner and both readers against it.
#pragma once

#include "tessamere.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessamere::test::reference {

// The line texts of a file, in order, empty lines included; the rest of an
// over-long line is skipped up to its line end.
std::vector<std::string> Lines(std::string_view file);

std::string Trim(std::string_view text);

struct Parts {
    std::string key;
    std::string value;
};
Parts Split(std::string_view line);

// Whether a line's key part matches the caller's key (trimmed here).
bool Matches(std::string_view keyPart, std::string_view key);

// The bytes a read stores for `text` by `type`: one byte, four bytes, or the
// text and its zero; none for an unlisted type code.
std::optional<std::string> Stored(std::string_view text, IniValueType type);

// The echo line of a stored value.
std::string EchoOf(IniValueType type, const std::string &stored);

// What a reader leaves in one record's storage, and the whole echo of the call.
struct Outcome {
    std::vector<std::optional<std::string>> stored; // per record; none: untouched
    std::string echo;
};

struct Request {
    std::string key;
    IniValueType type = IniInt;
};

Outcome ReadItem(std::string_view file, const Request &request);
Outcome ReadItems(std::string_view file, const std::vector<Request> &requests, std::int32_t count);

} // namespace tessamere::test::reference
