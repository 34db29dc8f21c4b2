// A settings file's new content as a writer hands it to the replacement:
// made piece by piece, held whole, or given as a change of the current one.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace tessamere {

// A new content given as a change of the file's current content: its bytes
// before `from`, then `between`, then its bytes from `to` on, to its end.
// `between` is the caller's and must outlive the commit.
struct Splice {
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    std::string_view between;
};

// A `to` past any file's end: nothing of the file follows `between`.
inline constexpr std::uint64_t kToTheEnd = UINT64_MAX;

// `change` held to a file of `size` bytes: `from` no further than its end,
// `to` between `from` and its end, so that every platform keeps the same
// bytes of it.
inline Splice Within(const Splice &change, std::uint64_t size) {
    const std::uint64_t from = std::min(change.from, size);
    return {from, std::clamp(change.to, from, size), change.between};
}

// Takes a new content's bytes in order, piece by piece; false once it can
// take no more (a write failed), which ends the making.
class ContentSink {
public:
    virtual bool Take(std::string_view bytes) = 0;

protected:
    ~ContentSink() = default;
};

// A new content made piece by piece as it is written, so that it is never
// held whole: MakeInto hands all of its bytes, in order, to `sink`, and
// gives false when the sink took no more. A commit may make it more than
// once; each time it gives the same bytes.
class ContentMaker {
public:
    virtual bool MakeInto(ContentSink &sink) = 0;

protected:
    ~ContentMaker() = default;
};

// A content held whole, made in one piece.
class HeldContent final : public ContentMaker {
public:
    explicit HeldContent(std::string_view text) : text_(text) {}
    bool MakeInto(ContentSink &sink) override { return sink.Take(text_); }

private:
    std::string_view text_;
};

// Makes `content` into `put`, called with each piece in turn, which gives
// false when it can take no more.
template <typename Put> bool MakeInto(ContentMaker &content, Put put) {
    struct Sink final : ContentSink {
        explicit Sink(Put &put) : put(put) {}
        bool Take(std::string_view bytes) override { return put(bytes); }
        Put &put;
    } sink(put);
    return content.MakeInto(sink);
}

// The number of bytes `content` makes, made once more to count them.
inline std::uint64_t MadeSize(ContentMaker &content) {
    std::uint64_t size = 0;
    MakeInto(content, [&size](std::string_view bytes) {
        size += bytes.size();
        return true;
    });
    return size;
}

} // namespace tessamere
