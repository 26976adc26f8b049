#include "ui/preview/renderer/PreviewFrameTelemetry.h"

#include <spdlog/fmt/fmt.h>
#include <spdlog/spdlog.h>

namespace kx {

namespace {

constexpr std::int64_t kBucketLimitsNs[4] = { 8'333'333, 16'666'667, 25'000'000, 33'333'334 };

void addPhase(PreviewPhaseTotal& total, PreviewFrameTelemetry::Clock::duration d)
{
    const std::int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
    if (ns < 0)
        return;
    total.sumNs += ns;
    ++total.count;
}

} // namespace

bool PreviewFrameTelemetry::recordFrame(Clock::time_point now)
{
    addPhase(prep, prepEnd - frameStart);
    addPhase(platePrep, platePrepEnd - prepEnd);
    addPhase(plateBake, plateBakeEnd - platePrepEnd);
    addPhase(compose, now - plateBakeEnd);

    const std::int64_t frameNs = std::chrono::duration_cast<std::chrono::nanoseconds>(now - frameStart).count();
    frameSumNs += frameNs;
    ++frameCount;
    int bucket = 4;
    for (int i = 0; i < 4; ++i) {
        if (frameNs <= kBucketLimitsNs[i]) {
            bucket = i;
            break;
        }
    }
    ++histogram[bucket];
    if (bucket >= 2)
        ++overBudget;

    if (++framesSinceSummary < kFramesPerSummary)
        return false;
    logSummary(frameNs);
    resetWindow();
    return true;
}

std::string PreviewFrameTelemetry::summaryLine(std::int64_t lastFrameNs) const
{
    const double totalAvg = frameCount > 0 ? static_cast<double>(frameSumNs) / frameCount / 1e6 : 0.0;
    return fmt::format("[RENDER-TELEMETRY] frames={} total_avg={:.2f}ms (prep={:.2f} platePrep={:.2f} "
                       "plateBake={:.2f} compose={:.2f}) overBudget={}/{} "
                       "hist[<=8.3|<=16.7|<=25|<=33.3|>33.3]={}|{}|{}|{}|{} last={:.2f}ms",
        frameCount, totalAvg, prep.averageMs(), platePrep.averageMs(), plateBake.averageMs(), compose.averageMs(),
        overBudget, frameCount, histogram[0], histogram[1], histogram[2], histogram[3], histogram[4],
        static_cast<double>(lastFrameNs) / 1e6);
}

void PreviewFrameTelemetry::logSummary(std::int64_t lastFrameNs) const
{
    spdlog::info("{}", summaryLine(lastFrameNs));
}

void PreviewFrameTelemetry::resetWindow()
{
    prep = {};
    platePrep = {};
    plateBake = {};
    compose = {};
    frameSumNs = 0;
    frameCount = 0;
    for (std::int64_t& h : histogram)
        h = 0;
    overBudget = 0;
    framesSinceSummary = 0;
}

} // namespace kx
