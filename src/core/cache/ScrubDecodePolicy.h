#pragma once

#include <cstdint>
#include <string_view>

namespace kx {

// The scrub channel (reads bounded to 960 x 960) of one cached reader may decode in software
// where reading hardware frames back to memory costs more than decoding: Quick Sync decoding
// 8-bit H.264 of at most 1080 lines, on a machine with at least 8 hardware threads.
constexpr int kScrubChannelBucket = 960;

struct ScrubSourceTraits {
    std::string_view decodeModeName; // the reader's decodeModeName()
    std::string_view codecName;
    int bitDepth = 8;
    int height = 0;
    unsigned hardwareThreads = 0;
};

// Whether the traits call for the software switch (the reopen itself may still fail).
bool scrubSoftwareEligible(const ScrubSourceTraits& traits);

// True when `KX_DISABLE_SCRUB_SW_DECODE` is set and starts with '1'.
bool scrubSoftwareSwitchDisabledByEnv();

// Smoothed latency of software scrub reads: the first sample seeds the average, each later one
// moves it by a quarter of the difference. After at least 8 samples an average of 100 ms or more
// says software is too slow here.
class ScrubLatencyEwma {
public:
    static constexpr int kMinSamples = 8;
    static constexpr double kDemoteAtMs = 100.0;

    // Adds one sample; true when the channel should go back to hardware now.
    bool addSample(double latencyMs);
    double averageMs() const { return average_; }
    int samples() const { return samples_; }

private:
    double average_ = 0.0;
    int samples_ = 0;
};

} // namespace kx
