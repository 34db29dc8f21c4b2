// The one table of a run: medians, each as a ratio to its comparison's floor
// and to its "same guarantees" floor, and the targets they are held to;
// printed as Markdown.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace bench {

class Report {
public:
    // A smoke run's inputs are too small to judge: its targets say so
    // instead of met or MISSED.
    explicit Report(bool judged) : judged_(judged) {}

    // Starts a comparison; the rows that follow belong to it.
    void Comparison(std::string title);
    // The comparison's floor, which the ratios of its rows divide by.
    void Floor(std::string subject, double nanos);
    // The floor with the library's guarantees, the second ratio of the rows.
    void GuardedFloor(std::string subject, double nanos);
    // A timed subject. Returns its ratio to the floor (0 when there is none).
    double Row(std::string subject, double nanos, std::string note = {});
    // A measured quantity that is not a time, shown as is.
    void Quantity(std::string subject, std::string value, std::string note = {});
    // Adds a note to the last row.
    void Note(std::string note);
    // Adds "target TEXT: met" or "MISSED" (or "not judged" in a smoke run) to
    // the last row; returns whether it failed a judged run.
    bool Target(const std::string &text, bool met);

    void Print(std::FILE *out) const;

private:
    struct Line {
        std::string comparison;
        std::string subject;
        std::string median;
        std::string ratio;
        std::string guardedRatio;
        std::string note;
    };
    std::vector<Line> lines_;
    std::string comparison_;
    double floor_ = 0;
    double guarded_ = 0;
    bool judged_;
};

// "1.23 ms" and the like.
std::string FormatNanos(double nanos);

// "1.23x".
std::string FormatRatio(double ratio);

} // namespace bench
