#pragma once
// Choosing the media times of an atlas's slots: evenly spaced (dense) or one per keyframe (sparse),
// and the checks that keep a keyframe strip from misleading (gaps, seek landings).
#include "core/media/MediaSourceReader.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kx::atlas {

inline constexpr std::int64_t kLandingToleranceUs = 100000;
inline constexpr int kMaxLandingProbes = 8;
inline constexpr double kDenseCostLimitPixels = 1e10;

// Anchors i x anchorUs covering durationUs (ceil), at most kAtlasMaxAnchors; empty when either
// input is not positive.
std::vector<std::int64_t> selectDenseAnchors(std::int64_t durationUs, std::int64_t anchorUs, const std::string& path);

// The upper median of the positive differences between neighbours; 0 when there is none.
std::int64_t medianDeltaUs(const std::vector<std::int64_t>& times);

struct KeyframeIndex {
    std::vector<std::int64_t> timestamps; // empty: not usable
    std::int64_t medianDeltaUs = 0;
};

// Trims and checks a container keyframe index for sparse anchors.
KeyframeIndex usableKeyframeIndex(
    std::vector<std::int64_t> keyframes, std::int64_t durationUs, const std::string& path);

struct GapPolicy {
    std::vector<std::int64_t> anchors;
    std::vector<std::int64_t> seekTargets;
    std::int64_t effectiveAnchorUs = 0;
    bool useDense = false;
};

// Sparse anchors from a usable index, before the seek-landing check: dense when the keyframes
// leave gaps above the limit and decoding densely is affordable (at most 1e10 decoded pixels).
GapPolicy keyframeGapPolicy(
    const KeyframeIndex& index, std::int64_t durationUs, double fps, int width, int height, const std::string& path);

// The anchor indices whose landings are probed: up to 8, spread evenly, first and last included.
std::vector<std::size_t> landingProbeIndices(std::size_t count);

// Whether probe responses (one per index) landed within the tolerance of their keyframes.
bool landingsMatchIndex(const GapPolicy& policy, const std::vector<std::size_t>& indices,
    const std::vector<MediaSourceReader::ThumbnailResponse>& responses, const std::string& path);

// Asks the reader for the frames at the probes' seek targets (16 x 16, keyframe landing).
bool sparseLandingMatchesIndex(MediaSourceReader& reader, const GapPolicy& policy, const std::string& path);

// The whole sparse decision against an open reader; useDense when sparse mode must be given up.
GapPolicy decideGapPolicy(
    MediaSourceReader& reader, const MediaSourceReader::Info& info, std::int64_t durationUs, const std::string& path);

// Replaces sparse anchors by the decoded times of their responses, keeping them non-decreasing.
void applyDecodedAnchors(std::vector<std::int64_t>& anchors,
    const std::vector<MediaSourceReader::ThumbnailResponse>& responses, const std::string& path);

// True (with a warning) when decoded anchors leave a gap above the limit.
bool decodedAnchorsTooCoarse(
    const std::vector<std::int64_t>& anchors, std::int64_t durationUs, const std::string& path);

} // namespace kx::atlas
