// Page-wide settings of the project and the repairs the editor runs while opening.
#include "project/assets/ImportAsset.h"
#include "project/page/GapSlices.h"
#include "project/project/Project.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <limits>
#include <numeric>

namespace kx {

namespace {

// Shorter overruns of the main track are cut instead of covered.
constexpr std::int64_t kOverflowCoverThresholdUs = 50000;

} // namespace

bool Project::normalizeMainTrackLeadingGap()
{
    VideoTrack* main = m_page.mainTrack();
    if (main == nullptr || main->items.empty()) {
        return false;
    }
    std::int64_t firstStartUs = std::numeric_limits<std::int64_t>::max();
    for (const VideoSlice& s : main->items) {
        firstStartUs = std::min(firstStartUs, s.startTimeUs);
    }
    if (firstStartUs == 0) {
        return false;
    }
    for (VideoSlice& s : main->items) {
        s.startTimeUs -= firstStartUs;
    }
    recalculateDuration();
    ++m_revision;
    m_dirty = true;
    SPDLOG_INFO("Project::normalizeMainTrackLeadingGap: re-anchored main track origin by {} us; new mDurationMs={}",
        -firstStartUs, m_page.mDurationMs);
    return true;
}

int Project::materializeSecondaryOverflow(const std::string& blankImage)
{
    VideoTrack* main = m_page.mainTrack();
    if (main == nullptr || main->items.empty()) {
        return 0;
    }
    const std::int64_t mainEndUs = m_page.mainTrackEndUs();
    if (mainEndUs <= 0) {
        return 0;
    }
    const std::int64_t overflowUs = m_page.secondaryEndUs() - mainEndUs;
    if (overflowUs <= 0) {
        return 0;
    }
    int fix = 0;
    if (overflowUs >= kOverflowCoverThresholdUs) {
        // The same blank filler that closes the main track elsewhere: it shows the canvas.
        main->items.push_back(makeBlankSlice(mainEndUs, overflowUs, blankImage));
        fix = 2;
    } else {
        for (std::size_t t = 1; t < m_page.videoTracks.size(); ++t) {
            auto& items = m_page.videoTracks[t].items;
            std::erase_if(items, [&](const VideoSlice& s) { return s.startTimeUs >= mainEndUs; });
            for (VideoSlice& s : items) {
                if (s.timelineEndUs() > mainEndUs) {
                    s.displayDurationUs = mainEndUs - s.startTimeUs;
                    s.durationUsWithSpeed = s.displayDurationUs;
                }
            }
        }
        fix = 1;
    }
    recalculateDuration();
    ++m_revision;
    m_dirty = true;
    return fix;
}

std::int32_t Project::frameTypeFromDimensions(std::int32_t width, std::int32_t height)
{
    if (width < 1 || height < 1) {
        return 2000;
    }
    const std::int32_t g = std::gcd(width, height);
    const std::int32_t w = width / g;
    const std::int32_t h = height / g;
    struct Ratio {
        std::int32_t w, h, type;
    };
    static constexpr Ratio kRatios[] = { { 16, 9, 2001 }, { 9, 16, 2004 }, { 1, 1, 2002 }, { 4, 3, 2005 },
        { 3, 4, 2006 }, { 4, 5, 2011 }, { 2, 3, 2012 }, { 3, 2, 2013 } };
    for (const Ratio& r : kRatios) {
        if (r.w == w && r.h == h) {
            return r.type;
        }
    }
    return 2000;
}

bool Project::setCanvasSize(std::int32_t width, std::int32_t height, std::optional<std::int32_t> frameType)
{
    if (!m_open || width < 1 || height < 1) {
        return false;
    }
    const std::int32_t type = frameType.value_or(frameTypeFromDimensions(width, height));
    if (m_page.renderRatioWidth == width && m_page.renderRatioHeight == height && m_page.mFrameType == type) {
        return true;
    }
    m_page.renderRatioWidth = width;
    m_page.renderRatioHeight = height;
    m_page.mFrameType = type;
    markModified();
    return true;
}

bool Project::setMainVideoEmbeddedAudioMuted(bool muted)
{
    if (!m_open) {
        return false;
    }
    if (m_page.mainVideoEmbeddedAudioMuted != muted) {
        m_page.mainVideoEmbeddedAudioMuted = muted;
        markModified();
    }
    return true;
}

void Project::setTimelineZoomPxPerMs(double pxPerMs)
{
    // A NaN on either side compares unequal, so it always counts as a change.
    if (!m_open || !(pxPerMs != m_page.timelineZoomPxPerMs)) {
        return;
    }
    m_page.timelineZoomPxPerMs = pxPerMs;
    markModified();
}

std::string Project::importAsset(const std::filesystem::path& source)
{
    if (!m_open) {
        SPDLOG_WARN("Project::importAsset: no project open");
        return {};
    }
    return importAssetTo(source, m_files.projectDir / "Asset");
}

bool Project::setHeadTransition(const TransitionModel& transition)
{
    if (!m_open
        || (m_page.headTransition.type == transition.type
            && m_page.headTransition.intervalUs == transition.intervalUs)) {
        return false;
    }
    m_page.headTransition = transition;
    markModified();
    return true;
}

bool Project::setTailTransition(const TransitionModel& transition)
{
    if (!m_open
        || (m_page.tailTransition.type == transition.type
            && m_page.tailTransition.intervalUs == transition.intervalUs)) {
        return false;
    }
    m_page.tailTransition = transition;
    markModified();
    return true;
}

} // namespace kx
