#include "timing.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

double BatchSeconds(const std::function<void()> &call, long count,
                    const std::function<void()> &between) {
    between();
    Clock::time_point start = Clock::now();
    for (long i = 0; i < count; ++i)
        call();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

double MedianNanos(const std::function<void()> &call, const TimingPlan &plan,
                   const std::function<void()> &between) {
    if (plan.samples <= 1 && plan.minBatchSeconds <= 0) return BatchSeconds(call, 1, between) * 1e9;
    call();
    long count = 1;
    while (true) {
        double seconds = BatchSeconds(call, count, between);
        if (seconds >= plan.minBatchSeconds) break;
        long scaled =
            seconds > 0 ? static_cast<long>(count * plan.minBatchSeconds / seconds * 1.2) : 0;
        count = std::max(count * 2, scaled);
    }
    std::vector<double> perCall;
    for (int i = 0; i < plan.samples; ++i)
        perCall.push_back(BatchSeconds(call, count, between) / static_cast<double>(count));
    std::nth_element(perCall.begin(), perCall.begin() + perCall.size() / 2, perCall.end());
    return perCall[perCall.size() / 2] * 1e9;
}

} // namespace bench
