/*
 * Turns repeated timed runs into a median cost per call. MedianNanos lets BatchCount find how many
 * repetitions fill a batch for each call, then times the calls in interleaved rounds and divides
 * each batch by its count; `between` runs outside the clock throughout.
 */
#include "timing.h"

#include <algorithm>
#include <chrono>

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

double BatchSeconds(const Call &call, long count, const Call &between) {
    between();
    Clock::time_point start = Clock::now();
    for (long i = 0; i < count; ++i)
        call();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

long BatchCount(const Call &call, const TimingPlan &plan, const Call &between) {
    call();
    long count = 1;
    while (true) {
        double seconds = BatchSeconds(call, count, between);
        if (seconds >= plan.minBatchSeconds) return count;
        // Aims 20% past the minimum: 4 calls in 0.01 s against 0.05 s give 24. Doubling is the
        // least growth, so the count rises even when the clock shows no time.
        long scaled =
            seconds > 0 ? static_cast<long>(count * plan.minBatchSeconds / seconds * 1.2) : 0;
        count = std::max(count * 2, scaled);
    }
}

double Median(std::vector<double> values) {
    // A partial sort is enough to place the middle element: index 2 of 5, or the upper middle of
    // an even count. `values` must not be empty.
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

} // namespace

std::vector<double> MedianNanos(const std::vector<Call> &calls, const TimingPlan &plan,
                                const Call &between) {
    std::vector<double> medians;
    // Decided before any warm-up, so the timed run is the only run.
    if (plan.samples <= 1 && plan.minBatchSeconds <= 0) {
        for (const Call &call : calls)
            medians.push_back(BatchSeconds(call, 1, between) * 1e9);
        return medians;
    }
    std::vector<long> counts;
    for (const Call &call : calls)
        counts.push_back(BatchCount(call, plan, between));
    std::vector<std::vector<double>> perCall(calls.size());
    for (int round = 0; round < plan.samples; ++round)
        for (std::size_t i = 0; i < calls.size(); ++i)
            perCall[i].push_back(BatchSeconds(calls[i], counts[i], between) /
                                 static_cast<double>(counts[i]));
    for (const std::vector<double> &samples : perCall)
        medians.push_back(Median(samples) * 1e9);
    return medians;
}

} // namespace bench
