#include "project/page/Ripple.h"

#include "project/model/PageState.h"

#include <algorithm>

namespace kx {

namespace {

// Media kinds an overlay ripple moves; other kinds keep their place.
bool ripplesWithOverlays(std::int32_t type)
{
    return type == media_type::Video || type == media_type::Photo || type == media_type::Blank
        || type == media_type::Magnifier || type == media_type::Mosaic;
}

// Shortest length a spanning item keeps when a removal ripples through it.
constexpr std::int64_t kMinRippledLengthUs = 1;

} // namespace

std::vector<ItemSpan> collectOverlaySpans(const PageState& page, std::int64_t fromUs, std::int64_t toUs)
{
    std::vector<ItemSpan> spans;
    for (std::size_t t = 1; t < page.videoTracks.size(); ++t) {
        for (const VideoSlice& s : page.videoTracks[t].items) {
            if (s.startTimeUs < toUs && s.timelineEndUs() > fromUs) {
                spans.push_back(ItemSpan { s.uuid, s.startTimeUs, s.displayDurationUs, false });
            }
        }
    }
    for (const SubtitleTrack& track : page.subtitleTracks) {
        for (const SubtitleItem& item : track.items) {
            if (item.startTimeUs < toUs && item.endTimeUs > fromUs) {
                spans.push_back(ItemSpan { item.uuid, item.startTimeUs, item.endTimeUs - item.startTimeUs, true });
            }
        }
    }
    return spans;
}

void restoreOverlaySpans(PageState& page, const std::vector<ItemSpan>& spans)
{
    for (const ItemSpan& span : spans) {
        if (span.isSubtitle) {
            for (SubtitleTrack& track : page.subtitleTracks) {
                for (SubtitleItem& item : track.items) {
                    if (item.uuid == span.uuid) {
                        item.startTimeUs = span.start;
                        item.endTimeUs = span.start + span.duration;
                    }
                }
            }
        } else {
            for (std::size_t t = 1; t < page.videoTracks.size(); ++t) {
                for (VideoSlice& s : page.videoTracks[t].items) {
                    if (s.uuid == span.uuid) {
                        s.startTimeUs = span.start;
                        s.displayDurationUs = span.duration;
                    }
                }
            }
        }
    }
}

std::int64_t shiftPinnedItemsAfter(PageState& page, std::int64_t atUs, std::int64_t deltaUs)
{
    const std::int64_t mainEnd = page.mainTrackEndUs();
    auto takesPart = [mainEnd](std::int32_t pinStartSec, std::int64_t startUs) {
        return pinStartSec != SectionPin::kNone || (mainEnd > 0 && startUs >= mainEnd);
    };

    for (std::size_t t = 1; t < page.videoTracks.size(); ++t) {
        for (VideoSlice& s : page.videoTracks[t].items) {
            if (!ripplesWithOverlays(s.mediaInfo.type) || !takesPart(s.pinStartSec, s.startTimeUs)) {
                continue;
            }
            if (s.startTimeUs >= atUs) {
                s.startTimeUs += deltaUs;
            } else if (s.timelineEndUs() > atUs && s.mediaInfo.type != media_type::Video) {
                // A video overlay keeps its length: its source window would not follow. A removal
                // (negative delta) never shrinks an item below 1 us.
                s.displayDurationUs = std::max<std::int64_t>(kMinRippledLengthUs, s.displayDurationUs + deltaUs);
            }
        }
    }
    for (AudioTrack& track : page.audioTracks) {
        for (MusicItem& m : track.items) {
            if (takesPart(m.pinStartSec, m.startTimeUs) && m.startTimeUs >= atUs) {
                m.startTimeUs += deltaUs;
            }
        }
    }
    for (SubtitleTrack& track : page.subtitleTracks) {
        for (SubtitleItem& item : track.items) {
            if (!takesPart(item.pinStartSec, item.startTimeUs)) {
                continue;
            }
            if (item.startTimeUs >= atUs) {
                item.startTimeUs += deltaUs;
                item.endTimeUs += deltaUs;
            } else if (item.endTimeUs > atUs) {
                item.endTimeUs = std::max(item.startTimeUs + kMinRippledLengthUs, item.endTimeUs + deltaUs);
            }
        }
    }
    return mainEnd;
}

void rippleMainTrackInsert(PageState& page, std::int64_t atUs, std::int64_t deltaUs, bool shiftOthers)
{
    if (page.videoTracks.empty()) {
        return;
    }
    if (shiftOthers) {
        shiftPinnedItemsAfter(page, atUs, deltaUs);
    }
    page.videoTracks.front().shiftSlicesFrom(atUs, deltaUs);
}

} // namespace kx
