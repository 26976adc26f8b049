#include "core/pictogram/PictogramLevels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kx {
namespace {

constexpr double kGainPercentile = 0.95;
constexpr double kCompressionExponent = 0.65;
constexpr double kSideWeight = 0.14;
constexpr double kCentreWeight = 0.72;

} // namespace

std::vector<std::int64_t> pictogramBucketPeaks(const std::int16_t* samples, std::size_t count, std::uint64_t buckets)
{
    std::vector<std::int64_t> peaks;
    if (!samples || count == 0 || buckets == 0) {
        return peaks;
    }
    std::size_t perBucket = static_cast<std::size_t>(count / buckets);
    if (perBucket == 0) {
        perBucket = 1;
    }
    peaks.reserve((count + perBucket - 1) / perBucket);
    for (std::size_t begin = 0; begin < count; begin += perBucket) {
        const std::size_t end = std::min(begin + perBucket, count);
        std::int64_t peak = 0;
        for (std::size_t i = begin; i < end; ++i) {
            peak = std::max<std::int64_t>(peak, std::llabs(static_cast<long long>(samples[i])));
        }
        peaks.push_back(peak);
    }
    return peaks;
}

double pictogramPercentile(const std::vector<std::int64_t>& values, double q)
{
    if (values.empty()) {
        return 0.0;
    }
    std::vector<std::int64_t> sorted(values);
    std::sort(sorted.begin(), sorted.end());
    const double k = std::ceil(static_cast<double>(sorted.size()) * q);
    const std::size_t rank
        = std::clamp<std::size_t>(k <= 0.0 ? 0 : static_cast<std::size_t>(k), std::size_t(1), sorted.size());
    return static_cast<double>(sorted[rank - 1]);
}

std::vector<float> pictogramLevelsFromPeaks(const std::vector<std::int64_t>& peaks)
{
    const std::size_t n = peaks.size();
    if (n == 0) {
        return {};
    }
    const std::int64_t max = *std::max_element(peaks.begin(), peaks.end());
    if (max <= 0) {
        return std::vector<float>(n, 0.0f);
    }
    const double p95 = pictogramPercentile(peaks, kGainPercentile);
    const double norm = p95 > 0.0 ? p95 : static_cast<double>(max);
    std::vector<double> s(n);
    for (std::size_t i = 0; i < n; ++i) {
        s[i] = std::pow(std::clamp(static_cast<double>(peaks[i]) / norm, 0.0, 1.0), kCompressionExponent);
    }
    std::vector<float> levels(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double prev = s[i == 0 ? 0 : i - 1];
        const double next = s[i + 1 < n ? i + 1 : n - 1];
        const double v = kSideWeight * prev + kCentreWeight * s[i] + kSideWeight * next;
        levels[i] = static_cast<float>(std::clamp(v, 0.0, 1.0));
    }
    return levels;
}

} // namespace kx
