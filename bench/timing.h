// Median cost of one call, over repeated timed batches of calls.
#pragma once

#include <functional>
#include <vector>

namespace bench {

struct TimingPlan {
    int samples;            // batches timed per subject; the median of them is reported
    double minBatchSeconds; // a batch repeats the call until it lasts this long
};

using Call = std::function<void()>;

// Runs each call once to warm caches and sizes its batch to last
// `minBatchSeconds`; then times `samples` rounds, each round one batch of every
// call in turn, so that a drift of the machine meets all of them alike. Runs
// `between` untimed before each batch. Returns the median nanoseconds per call
// of each. A plan of one sample and no minimum runs every call exactly once.
std::vector<double> MedianNanos(
    const std::vector<Call> &calls, const TimingPlan &plan, const Call &between = [] {});

} // namespace bench
