// Cost of one eased-progress evaluation (aim: at most 200 ns per call).
#include "core/audio/easing/EasingCurves.h"

#include <benchmark/benchmark.h>

namespace {

void BM_EvaluateEasing(benchmark::State& state)
{
    const auto id = static_cast<std::int32_t>(state.range(0));
    float t = 0.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(kx::evaluateEasing(id, t));
        t += 0.0007f;
        if (t > 1.0f)
            t = 0.0f;
    }
}
BENCHMARK(BM_EvaluateEasing)->Arg(3)->Arg(10011)->Arg(10026)->Arg(0);

void BM_EasingSlope(benchmark::State& state)
{
    float t = 0.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(kx::easingSlope(10024, t));
        t += 0.0007f;
        if (t > 1.0f)
            t = 0.0f;
    }
}
BENCHMARK(BM_EasingSlope);

} // namespace
