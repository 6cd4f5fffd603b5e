// Two ways of doing one thing, measured side by side in short alternating blocks of the same
// benchmark loop. On a shared machine the same row moves by a fifth between runs, so a ratio of
// two rows measured a minute apart is mostly noise; two blocks a millisecond apart see the same
// machine, and the median of their ratios is what one run can say with confidence.
#pragma once

#include <sched.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace kiro {
namespace bench {

// Called first thing in every server process of a benchmark. With KIRO_BENCH_SERVER_CPU=N
// the servers run on CPU N, so that with the benchmark itself under `taskset -c M` every pair
// of processes talks across the same two CPUs; left to the scheduler, one pair may share a
// CPU and the next not, and their ratio says more about placement than about either side.
inline void pinServerIfAsked() {
    const char* cpu = getenv("KIRO_BENCH_SERVER_CPU");
    if (cpu == nullptr || *cpu == '\0') return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(atoi(cpu), &set);
    sched_setaffinity(0, sizeof(set), &set);
}

inline double medianOf(std::vector<double> values) {
    if (values.empty()) return 0;
    const size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + middle, values.end());
    return values[middle];
}

// Each iteration runs `block` calls of `measured` and `block` calls of `baseline`, the two in
// turn first so that neither always finds the caches the other left. Counters: the median
// time of one call of each (`measuredName`, `baselineName`, in µs) and the median over the
// block pairs of measured / baseline ("ratio"). A call returns false on failure.
template <typename Measured, typename Baseline>
void runInterleaved(benchmark::State& state, int block, const char* measuredName,
                    const char* baselineName, Measured&& measured, Baseline&& baseline) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> measuredUs;
    std::vector<double> baselineUs;
    std::vector<double> ratios;
    auto timeBlock = [block](auto& call, double* us) {
        const auto start = Clock::now();
        for (int i = 0; i < block; ++i) {
            if (!call()) return false;
        }
        *us = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / block;
        return true;
    };
    bool measuredFirst = true;
    for (auto _ : state) {
        double m = 0;
        double b = 0;
        const bool ok = measuredFirst ? timeBlock(measured, &m) && timeBlock(baseline, &b)
                                      : timeBlock(baseline, &b) && timeBlock(measured, &m);
        if (!ok) {
            state.SkipWithError("a call failed");
            return;
        }
        measuredFirst = !measuredFirst;
        state.SetIterationTime((m + b) * block / 1e6);
        measuredUs.push_back(m);
        baselineUs.push_back(b);
        ratios.push_back(b > 0 ? m / b : 0);
    }
    state.counters[measuredName] = medianOf(measuredUs);
    state.counters[baselineName] = medianOf(baselineUs);
    state.counters["ratio"] = medianOf(ratios);
    state.counters["blocks"] = static_cast<double>(ratios.size());
}

}  // namespace bench
}  // namespace kiro
