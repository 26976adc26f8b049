#include "CaptureTestSupport.h"

#include "support/MediaFixtures.h"
#include "support/TempDir.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace kx::test {

std::vector<std::int16_t> speechLikePcm(const std::vector<PcmSegment>& segments)
{
    std::vector<std::int16_t> out;
    for (const PcmSegment& s : segments) {
        const auto frames = static_cast<std::int64_t>(std::llround(s.seconds * 48000.0));
        for (std::int64_t i = 0; i < frames; ++i) {
            double v = 0.0;
            if (s.amplitude > 0) {
                const double t = static_cast<double>(i) / 48000.0;
                const double swell = 0.6 + 0.4 * std::sin(2.0 * std::numbers::pi * 4.0 * t);
                v = s.amplitude * swell * std::sin(2.0 * std::numbers::pi * 300.0 * t);
            }
            const auto sample = static_cast<std::int16_t>(std::lround(v));
            out.push_back(sample);
            out.push_back(sample);
        }
    }
    return out;
}

void writePcm(const std::filesystem::path& path, const std::vector<std::int16_t>& samples)
{
    std::string bytes(samples.size() * 2, '\0');
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    writeFile(path, bytes);
}

std::vector<std::int16_t> decodePcm(const std::filesystem::path& path)
{
    int rc = 0;
    const std::string raw = runProgram(
        { KX_FFMPEG, "-v", "error", "-i", path.string(), "-f", "s16le", "-ac", "2", "-ar", "48000", "-" }, &rc);
    std::vector<std::int16_t> out(raw.size() / 2);
    std::memcpy(out.data(), raw.data(), out.size() * 2);
    return out;
}

int peakIn(const std::vector<std::int16_t>& pcm, double fromSec, double toSec)
{
    const auto from = static_cast<std::size_t>(std::max(0.0, fromSec) * 48000.0) * 2;
    const auto to = std::min(pcm.size(), static_cast<std::size_t>(toSec * 48000.0) * 2);
    int peak = 0;
    for (std::size_t i = from; i < to; ++i)
        peak = std::max(peak, std::abs(static_cast<int>(pcm[i])));
    return peak;
}

} // namespace kx::test
