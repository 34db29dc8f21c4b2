/*
 * Collects the rows of a run as ready-made text and prints them as one Markdown table. Comparison
 * clears the floors, Floor and GuardedFloor set the divisors that later Row calls use, and Note
 * and Target extend the latest row, so the order of calls decides what a row shows.
 */
#include "report.h"

namespace bench {

namespace {

std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

} // namespace

std::string FormatNanos(double nanos) {
    const char *units[] = {"ns", "us", "ms", "s"};
    int unit = 0;
    // 1,234,567 ns is divided twice and becomes 1.23 ms; the unit stops at seconds, so 5e12 ns
    // gives 5000 s.
    while (nanos >= 1000 && unit < 3) {
        nanos /= 1000;
        ++unit;
    }
    return Fixed(nanos, nanos >= 100 ? 0 : nanos >= 10 ? 1 : 2) + " " + units[unit];
}

std::string FormatRatio(double ratio) {
    return Fixed(ratio, ratio >= 100 ? 0 : 2) + "x";
}

void Report::Comparison(std::string title) {
    comparison_ = std::move(title);
    // Zero means no floor yet, so a row cannot be divided by the previous comparison's floor.
    floor_ = guarded_ = 0;
}

void Report::Floor(std::string subject, double nanos) {
    floor_ = nanos;
    lines_.push_back({comparison_, std::move(subject), FormatNanos(nanos), "1.00x", "", "floor"});
    // Only the first row of a comparison carries its title; later ones print an empty cell.
    comparison_.clear();
}

void Report::GuardedFloor(std::string subject, double nanos) {
    guarded_ = nanos;
    lines_.push_back({comparison_, std::move(subject), FormatNanos(nanos),
                      floor_ > 0 ? FormatRatio(nanos / floor_) : "", "1.00x",
                      "same guarantees floor"});
    comparison_.clear();
}

double Report::Row(std::string subject, double nanos, std::string note) {
    double ratio = floor_ > 0 ? nanos / floor_ : 0;
    lines_.push_back({comparison_, std::move(subject), FormatNanos(nanos),
                      floor_ > 0 ? FormatRatio(ratio) : "",
                      guarded_ > 0 ? FormatRatio(nanos / guarded_) : "", std::move(note)});
    comparison_.clear();
    return ratio;
}

void Report::Quantity(std::string subject, std::string value, std::string note) {
    lines_.push_back({comparison_, std::move(subject), std::move(value), "", "", std::move(note)});
    comparison_.clear();
}

void Report::Note(std::string note) {
    // Needs a row to attach to: back() on an empty vector is undefined.
    std::string &last = lines_.back().note;
    last += last.empty() ? note : "; " + note;
}

bool Report::Target(const std::string &text, bool met) {
    Note("target " + text + ": " + (!judged_ ? "not judged (smoke)" : met ? "met" : "MISSED"));
    // A missed target in a smoke run returns false, so it does not count as a failure.
    return judged_ && !met;
}

void Report::Print(std::FILE *out) const {
    std::fprintf(out, "| comparison | subject | median or value | vs floor | vs same guarantees "
                      "| target, note |\n");
    std::fprintf(out, "|---|---|---:|---:|---:|---|\n");
    for (const Line &line : lines_)
        std::fprintf(out, "| %s | %s | %s | %s | %s | %s |\n", line.comparison.c_str(),
                     line.subject.c_str(), line.median.c_str(), line.ratio.c_str(),
                     line.guardedRatio.c_str(), line.note.c_str());
}

} // namespace bench
