#include "session/LinkedItemsSnapshot.h"

#include "project/model/PageState.h"
#include "project/model/SectionPin.h"

#include <algorithm>
#include <unordered_map>

namespace kx {
namespace {

constexpr std::int32_t kNone = SectionPin::kNone;

// Page items by uuid for one kind, so that applying a record is linear in the page size.
template <typename Item> using ByUuid = std::unordered_map<std::string, Item*>;

struct PageIndex {
    ByUuid<VideoSlice> overlays;
    ByUuid<MusicItem> audio;
    ByUuid<SubtitleItem> texts;

    explicit PageIndex(PageState& page)
    {
        for (std::size_t t = 1; t < page.videoTracks.size(); ++t)
            for (VideoSlice& s : page.videoTracks[t].items)
                overlays.emplace(s.uuid, &s);
        for (AudioTrack& track : page.audioTracks)
            for (MusicItem& m : track.items)
                audio.emplace(m.uuid, &m);
        for (SubtitleTrack& track : page.subtitleTracks)
            for (SubtitleItem& item : track.items)
                texts.emplace(item.uuid, &item);
    }

    template <typename Item> static Item* find(const ByUuid<Item>& map, const std::string& uuid)
    {
        const auto it = map.find(uuid);
        return it == map.end() ? nullptr : it->second;
    }
};

} // namespace

LinkedItemsSnapshot snapshotLinkedItems(const PageState& page, std::int32_t a)
{
    LinkedItemsSnapshot out;
    std::int64_t mainStart = 0;
    std::int64_t mainEnd = 0;
    if (const VideoTrack* main = page.mainTrack(); main && a >= 0 && static_cast<std::size_t>(a) < main->items.size()) {
        const VideoSlice& clip = main->items[static_cast<std::size_t>(a)];
        mainStart = clip.startTimeUs;
        mainEnd = mainStart + clip.displayDurationUs;
    }
    const auto behindClip = [mainEnd](std::int64_t t) { return mainEnd > 0 && t >= mainEnd; };

    for (std::size_t ti = 1; ti < page.videoTracks.size(); ++ti) {
        const VideoTrack& track = page.videoTracks[ti];
        for (const VideoSlice& s : track.items) {
            const std::int32_t sec = s.pinStartSec;
            if (sec == kNone)
                continue;
            const std::int32_t e = s.pinEndSec;
            if (behindClip(s.startTimeUs) || sec > a)
                out.shifted.push_back({ track.uuid, s.uuid, linked_kind::Overlay, s.startTimeUs, 0 });
            else if (sec == a)
                out.removed.push_back({ s.uuid, linked_kind::Overlay });
            else if (e != kNone && sec < a && a < e && s.mediaInfo.type != media_type::Video)
                out.spanning.push_back({ s.uuid, linked_kind::Overlay, 0, s.displayDurationUs, mainStart });
        }
    }
    for (const AudioTrack& track : page.audioTracks) {
        for (const MusicItem& m : track.items) {
            const std::int32_t sec = m.pinStartSec;
            if (sec == kNone)
                continue;
            if (behindClip(m.startTimeUs) || sec > a)
                out.shifted.push_back({ track.uuid, m.uuid, linked_kind::Audio, m.startTimeUs, 0 });
            else if (sec == a)
                out.removed.push_back({ m.uuid, linked_kind::Audio });
        }
    }
    for (const SubtitleTrack& track : page.subtitleTracks) {
        for (const SubtitleItem& t : track.items) {
            const std::int32_t sec = t.pinStartSec;
            if (sec == kNone)
                continue;
            const bool endsLater = t.pinEndSec != kNone && t.pinEndSec > a;
            if (behindClip(t.startTimeUs) || sec > a)
                out.shifted.push_back({ track.uuid, t.uuid, linked_kind::Text, t.startTimeUs, t.endTimeUs });
            else if (sec == a && endsLater)
                out.tails.push_back(
                    { t.uuid, linked_kind::Text, t.startTimeUs, t.endTimeUs, 0, t.startTimeUs - mainStart });
            else if (sec == a)
                out.removed.push_back({ t.uuid, linked_kind::Text });
            else if (endsLater)
                out.spanning.push_back({ t.uuid, linked_kind::Text, t.endTimeUs, 0, mainStart });
        }
    }
    return out;
}

void applyLinkedItemsSnapshot(PageState& page, const LinkedItemsSnapshot& snapshot, std::int64_t shift)
{
    if (snapshot.shifted.empty() && snapshot.spanning.empty() && snapshot.tails.empty())
        return;
    const PageIndex index(page);

    for (const auto& e : snapshot.shifted) {
        if (e.kind == linked_kind::Overlay) {
            if (VideoSlice* s = PageIndex::find(index.overlays, e.uuid))
                s->startTimeUs = e.startUs + shift;
        } else if (e.kind == linked_kind::Audio) {
            if (MusicItem* m = PageIndex::find(index.audio, e.uuid))
                m->startTimeUs = e.startUs + shift;
        } else if (e.kind == linked_kind::Text) {
            if (SubtitleItem* t = PageIndex::find(index.texts, e.uuid)) {
                t->startTimeUs = e.startUs + shift;
                t->endTimeUs = e.endUs + shift;
            }
        }
    }
    for (const auto& e : snapshot.spanning) {
        if (e.kind == linked_kind::Overlay) {
            VideoSlice* s = PageIndex::find(index.overlays, e.uuid);
            if (!s)
                continue;
            // Never ends before the deleted clip's start, and keeps at least 1 us.
            s->displayDurationUs = shift == 0
                ? e.durationUs
                : std::max(e.durationUs + shift, std::max<std::int64_t>(1, e.mainStartUs - s->startTimeUs));
        } else if (e.kind == linked_kind::Text) {
            if (SubtitleItem* t = PageIndex::find(index.texts, e.uuid))
                t->endTimeUs = shift == 0 ? e.endUs : std::max(e.endUs + shift, e.mainStartUs);
        }
    }
    for (const auto& e : snapshot.tails) {
        SubtitleItem* t = e.kind == linked_kind::Text ? PageIndex::find(index.texts, e.uuid) : nullptr;
        if (!t)
            continue;
        if (shift == 0) {
            t->startTimeUs = e.startUs;
            t->endTimeUs = e.endUs;
        } else {
            const std::int64_t mainStart = e.startUs - e.offsetUs;
            t->startTimeUs = mainStart;
            t->endTimeUs = std::max(e.endUs + shift, mainStart + 1);
        }
    }
}

} // namespace kx
