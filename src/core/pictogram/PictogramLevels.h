#pragma once
// Reduction of decoded audio to a waveform pictogram: absolute peaks per bucket, and display
// levels gained against the 95th percentile, compressed and smoothed.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kx {

// Levels per second of source time in every pictogram array: element i covers i/480 s to (i+1)/480 s.
inline constexpr int kPictogramLevelsPerSecond = 480;

// Largest absolute value (|-32768| = 32768) of each run of count / buckets interleaved samples;
// yields ceil(count / perBucket) peaks, which may be more than `buckets`. Empty for null samples
// or a zero count or bucket number.
std::vector<std::int64_t> pictogramBucketPeaks(const std::int16_t* samples, std::size_t count, std::uint64_t buckets);

// Display levels in 0..1, one per peak.
std::vector<float> pictogramLevelsFromPeaks(const std::vector<std::int64_t>& peaks);

// The q-quantile (nearest rank, ceil(count x q)) of the values; 0 for none.
double pictogramPercentile(const std::vector<std::int64_t>& values, double q);

} // namespace kx
