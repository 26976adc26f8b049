#pragma once

// Per-phase timing of the preview's drawn frames, summarised in the log every 120 frames.
// Touched only by the render thread.

#include <chrono>
#include <cstdint>
#include <string>

namespace kx {

struct PreviewPhaseTotal {
    std::int64_t sumNs = 0;
    std::int64_t count = 0;
    double averageMs() const { return count > 0 ? static_cast<double>(sumNs) / count / 1e6 : 0.0; }
};

struct PreviewFrameTelemetry {
    using Clock = std::chrono::steady_clock;
    static constexpr std::int32_t kFramesPerSummary = 120;

    // Time points of the current frame; kept across summaries.
    Clock::time_point frameStart {};
    Clock::time_point prepEnd {};
    Clock::time_point platePrepEnd {};
    Clock::time_point plateBakeEnd {};

    PreviewPhaseTotal prep;
    PreviewPhaseTotal platePrep;
    PreviewPhaseTotal plateBake;
    PreviewPhaseTotal compose;
    std::int64_t frameSumNs = 0;
    std::int64_t frameCount = 0;
    std::int64_t histogram[5] {}; // <= 8.3 ms, <= 16.7 ms, <= 25 ms, <= 33.3 ms, more
    std::int64_t overBudget = 0; // frames above 16.7 ms
    std::int32_t framesSinceSummary = 0;

    // Records the frame ending now; returns true when it completed a window and the summary was
    // logged (and the window reset).
    bool recordFrame() { return recordFrame(Clock::now()); }
    bool recordFrame(Clock::time_point now);

    // The summary line for the current window.
    std::string summaryLine(std::int64_t lastFrameNs) const;
    void logSummary(std::int64_t lastFrameNs) const;
    void resetWindow();
};

} // namespace kx
