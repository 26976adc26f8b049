#include "core/atlas/AtlasAnchors.h"

#include "core/atlas/AtlasFormat.h"
#include "core/atlas/AtlasGaps.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace kx::atlas {

std::vector<std::int64_t> selectDenseAnchors(std::int64_t durationUs, std::int64_t anchorUs, const std::string& path)
{
    std::int64_t n = 0;
    std::int64_t count = 0;
    if (durationUs > 0 && anchorUs > 0) {
        n = std::max<std::int64_t>(1, durationUs / anchorUs + (durationUs % anchorUs != 0 ? 1 : 0));
        count = std::min(n, kAtlasMaxAnchors);
    }
    if (count == 0) {
        SPDLOG_ERROR("ThumbnailAtlasBuilder::build: zero anchors for '{}' (durationUs={} anchorUs={})", path,
            durationUs, anchorUs);
        return {};
    }
    if (n > kAtlasMaxAnchors) {
        SPDLOG_WARN("ThumbnailAtlasBuilder: source duration {} us at anchor {} us implies {} anchors, capped to {} "
                    "(kAtlasMaxAnchors). Atlas covers only the first {} seconds of '{}'.",
            durationUs, anchorUs, n, kAtlasMaxAnchors, anchorUs * kAtlasMaxAnchors / 1000000, path);
    }
    std::vector<std::int64_t> anchors(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
        anchors[static_cast<std::size_t>(i)] = i * anchorUs;
    }
    return anchors;
}

std::int64_t medianDeltaUs(const std::vector<std::int64_t>& times)
{
    std::vector<std::int64_t> deltas;
    for (std::size_t i = 1; i < times.size(); ++i) {
        if (times[i] - times[i - 1] > 0) {
            deltas.push_back(times[i] - times[i - 1]);
        }
    }
    if (deltas.empty()) {
        return 0;
    }
    std::sort(deltas.begin(), deltas.end());
    return deltas[deltas.size() / 2];
}

KeyframeIndex usableKeyframeIndex(std::vector<std::int64_t> keyframes, std::int64_t durationUs, const std::string& path)
{
    if (keyframes.size() < 2) {
        SPDLOG_WARN(
            "ThumbnailAtlasBuilder: sparse mode requested for '{}' but keyframe index has {} entries -- falling "
            "back to dense",
            path, keyframes.size());
        return {};
    }
    while (!keyframes.empty() && keyframes.back() >= durationUs) {
        keyframes.pop_back();
    }
    if (keyframes.size() < 2) {
        SPDLOG_WARN("ThumbnailAtlasBuilder: sparse mode for '{}' had {} keyframes inside [0, durationUs={}) -- falling "
                    "back to dense",
            path, keyframes.size(), durationUs);
        return {};
    }
    const std::int64_t median = medianDeltaUs(keyframes);
    if (median < kAtlasMinAnchorUs || median > kAtlasMaxAnchorUs) {
        SPDLOG_WARN(
            "ThumbnailAtlasBuilder: sparse median delta {} us out of [{}, {}] for '{}' -- falling back to dense",
            median, kAtlasMinAnchorUs, kAtlasMaxAnchorUs, path);
        return {};
    }
    if (static_cast<std::int64_t>(keyframes.size()) > kAtlasMaxAnchors) {
        SPDLOG_WARN("ThumbnailAtlasBuilder: sparse mode for '{}' produced {} keyframes, truncating to {} "
                    "(kAtlasMaxAnchors)",
            path, keyframes.size(), kAtlasMaxAnchors);
        keyframes.resize(static_cast<std::size_t>(kAtlasMaxAnchors));
    }
    KeyframeIndex index;
    index.timestamps = std::move(keyframes);
    index.medianDeltaUs = median;
    return index;
}

GapPolicy keyframeGapPolicy(
    const KeyframeIndex& index, std::int64_t durationUs, double fps, int width, int height, const std::string& path)
{
    GapPolicy policy;
    if (index.timestamps.empty()) {
        policy.useDense = true;
        return policy;
    }
    const std::vector<std::int64_t>& kf = index.timestamps;
    if (!atlasAnchorGapsWithinLimit(kf, durationUs)) {
        const double rate = fps > 0.0 ? fps : 30.0;
        const double cost = static_cast<double>(durationUs) / 1000000.0 * rate * width * height;
        const std::int64_t limit = atlasGapLimitUs(durationUs);
        if (cost <= kDenseCostLimitPixels) {
            SPDLOG_INFO("ThumbnailAtlasBuilder: keyframe gaps of '{}' exceed {} us (durationUs={} keyframes={}) -- "
                        "using dense anchors",
                path, limit, durationUs, kf.size());
            policy.useDense = true;
            return policy;
        }
        SPDLOG_INFO("ThumbnailAtlasBuilder: keyframe gaps of '{}' exceed {} us but dense decode is too costly ({}x{} "
                    "durationUs={}) -- keeping keyframe anchors",
            path, limit, width, height, durationUs);
    }
    policy.anchors = kf;
    policy.seekTargets.resize(kf.size());
    for (std::size_t i = 0; i < kf.size(); ++i) {
        std::int64_t gap = 0;
        if (i + 1 < kf.size()) {
            gap = kf[i + 1] - kf[i];
        } else if (i > 0) {
            gap = kf[i] - kf[i - 1];
        }
        // Aim half-way to the next keyframe so that a backward seek lands on keyframe i even when
        // timestamps jitter.
        policy.seekTargets[i] = std::min(kf[i] + gap / 2, std::max(kf[i], durationUs - 1));
    }
    policy.effectiveAnchorUs = index.medianDeltaUs;
    return policy;
}

std::vector<std::size_t> landingProbeIndices(std::size_t count)
{
    if (count == 0) {
        return {};
    }
    if (count == 1) {
        return { 0 };
    }
    const std::size_t n = std::min<std::size_t>(count, kMaxLandingProbes);
    std::vector<std::size_t> indices(n);
    for (std::size_t k = 0; k < n; ++k) {
        indices[k] = k * (count - 1) / (n - 1);
    }
    return indices;
}

bool landingsMatchIndex(const GapPolicy& policy, const std::vector<std::size_t>& indices,
    const std::vector<MediaSourceReader::ThumbnailResponse>& responses, const std::string& path)
{
    for (std::size_t k = 0; k < responses.size() && k < indices.size(); ++k) {
        const std::size_t i = indices[k];
        const auto& r = responses[k];
        const std::int64_t anchor = policy.anchors[i];
        const bool inside
            = r.ok && r.ptsUs >= anchor - kLandingToleranceUs && r.ptsUs <= policy.seekTargets[i] + kLandingToleranceUs;
        if (!inside) {
            SPDLOG_INFO("ThumbnailAtlasBuilder: keyframe index of '{}' does not match seek landings (anchor[{}]={} us, "
                        "got={} us, ok={}) -- using dense anchors",
                path, i, anchor, r.ptsUs, r.ok);
            return false;
        }
    }
    return true;
}

bool sparseLandingMatchesIndex(MediaSourceReader& reader, const GapPolicy& policy, const std::string& path)
{
    const std::vector<std::size_t> indices = landingProbeIndices(policy.anchors.size());
    std::vector<MediaSourceReader::ThumbnailRequest> requests;
    requests.reserve(indices.size());
    for (const std::size_t i : indices) {
        MediaSourceReader::ThumbnailRequest req;
        req.wantUs = policy.seekTargets[i];
        req.targetWidth = 16;
        req.targetHeight = 16;
        req.seekToKeyframe = true;
        req.wantView = false;
        requests.push_back(req);
    }
    const auto responses = reader.readVideoFramesAt(requests);
    return landingsMatchIndex(policy, indices, responses, path);
}

GapPolicy decideGapPolicy(
    MediaSourceReader& reader, const MediaSourceReader::Info& info, std::int64_t durationUs, const std::string& path)
{
    const KeyframeIndex index = usableKeyframeIndex(reader.getVideoKeyframeTimestampsUs(), durationUs, path);
    GapPolicy policy = keyframeGapPolicy(index, durationUs, info.fps, info.width, info.height, path);
    if (policy.useDense) {
        return policy;
    }
    if (!sparseLandingMatchesIndex(reader, policy, path)) {
        return GapPolicy { {}, {}, 0, true };
    }
    return policy;
}

void applyDecodedAnchors(std::vector<std::int64_t>& anchors,
    const std::vector<MediaSourceReader::ThumbnailResponse>& responses, const std::string& path)
{
    for (std::size_t i = 0; i < anchors.size(); ++i) {
        const bool fromResponse = i < responses.size() && responses[i].ok;
        std::int64_t u = fromResponse ? responses[i].ptsUs : anchors[i];
        if (i > 0 && u < anchors[i - 1]) {
            if (fromResponse) {
                SPDLOG_WARN("ThumbnailAtlasBuilder: decoded anchor {} ({} us) precedes anchor {} ({} us) for '{}' -- "
                            "clamped",
                    i, u, i - 1, anchors[i - 1], path);
            }
            u = anchors[i - 1];
        }
        anchors[i] = u;
    }
}

bool decodedAnchorsTooCoarse(const std::vector<std::int64_t>& anchors, std::int64_t durationUs, const std::string& path)
{
    if (atlasAnchorGapsWithinLimit(anchors, durationUs)) {
        return false;
    }
    SPDLOG_WARN("ThumbnailAtlasBuilder: decoded keyframe anchors of '{}' leave a gap above {} us (durationUs={}) -- "
                "keeping a coarse atlas",
        path, atlasGapLimitUs(durationUs), durationUs);
    return true;
}

} // namespace kx::atlas
