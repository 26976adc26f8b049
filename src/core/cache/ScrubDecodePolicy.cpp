#include "core/cache/ScrubDecodePolicy.h"

#include <cstdlib>

namespace kx {

bool scrubSoftwareEligible(const ScrubSourceTraits& traits)
{
    return traits.decodeModeName == "qsv" && traits.codecName == "h264" && traits.bitDepth <= 8 && traits.height >= 1
        && traits.height <= 1080 && traits.hardwareThreads >= 8;
}

bool scrubSoftwareSwitchDisabledByEnv()
{
    const char* v = std::getenv("KX_DISABLE_SCRUB_SW_DECODE");
    return v && v[0] == '1';
}

bool ScrubLatencyEwma::addSample(double latencyMs)
{
    if (samples_ == 0) {
        average_ = latencyMs;
    } else {
        average_ += 0.25 * (latencyMs - average_);
    }
    ++samples_;
    return samples_ >= kMinSamples && average_ >= kDemoteAtMs;
}

} // namespace kx
