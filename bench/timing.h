// Median cost of one call, over repeated timed batches of calls.
#pragma once

#include <functional>

namespace bench {

struct TimingPlan {
    int samples;            // batches timed; the median of them is reported
    double minBatchSeconds; // a batch repeats the call until it lasts this long
};

// Runs `call` once to warm caches, sizes a batch to last `minBatchSeconds`,
// then times `samples` batches, running `between` untimed before each. Returns
// the median nanoseconds per call. A plan of one sample and no minimum runs
// the call exactly once.
double MedianNanos(
    const std::function<void()> &call, const TimingPlan &plan,
    const std::function<void()> &between = [] {});

} // namespace bench
