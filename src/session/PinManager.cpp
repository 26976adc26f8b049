#include "session/PinManager.h"

#include "project/model/PageState.h"
#include "session/EditorSession.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <unordered_map>

namespace kx {
namespace {

constexpr std::int32_t kNone = SectionPin::kNone;

struct Anchor {
    std::int32_t section = kNone;
    std::int64_t offsetUs = 0;
};

// Where a start position lies: a position on a boundary belongs to the section that begins there.
// Sections are in timeline order (the main track is kept sorted).
Anchor locateStart(const std::vector<PinSection>& sections, std::int64_t p)
{
    if (sections.empty())
        return {};
    if (p <= sections.front().startUs)
        return { 0, 0 };
    const auto last = static_cast<std::int32_t>(sections.size() - 1);
    if (p >= sections.back().endUs)
        return { last, sections.back().lengthUs() };
    // Last section starting at or before p.
    const auto it = std::upper_bound(
        sections.begin(), sections.end(), p, [](std::int64_t v, const PinSection& s) { return v < s.startUs; });
    const auto index = static_cast<std::int32_t>(std::distance(sections.begin(), it) - 1);
    return { index, p - sections[static_cast<std::size_t>(index)].startUs };
}

// Where an end position lies: an end on a boundary stays in the section that ends there.
Anchor locateEnd(const std::vector<PinSection>& sections, std::int64_t q)
{
    if (sections.empty())
        return {};
    if (q <= sections.front().startUs)
        return { 0, 0 };
    const auto last = static_cast<std::int32_t>(sections.size() - 1);
    if (q >= sections.back().endUs)
        return { last, sections.back().lengthUs() };
    // Last section starting before q.
    const auto it = std::lower_bound(
        sections.begin(), sections.end(), q, [](const PinSection& s, std::int64_t v) { return s.startUs < v; });
    const auto index = static_cast<std::int32_t>(std::distance(sections.begin(), it) - 1);
    return { index, q - sections[static_cast<std::size_t>(index)].startUs };
}

void setStart(SectionPin& pin, const Anchor& a)
{
    pin.pinStartSec = a.section;
    pin.pinStartFt = a.section == kNone ? 0 : a.offsetUs;
}

void setEnd(SectionPin& pin, const Anchor& a)
{
    pin.pinEndSec = a.section;
    pin.pinEndFt = a.section == kNone ? 0 : a.offsetUs;
}

template <typename Fn> void forEachOverlay(PageState& page, Fn&& fn)
{
    for (std::size_t t = 1; t < page.videoTracks.size(); ++t)
        for (VideoSlice& s : page.videoTracks[t].items)
            fn(s);
}

// Every pinned item of the page: overlay slices, music items, text items.
template <typename Fn> void forEachSecondary(PageState& page, Fn&& fn)
{
    forEachOverlay(page, fn);
    for (AudioTrack& track : page.audioTracks)
        for (MusicItem& m : track.items)
            fn(m);
    for (SubtitleTrack& track : page.subtitleTracks)
        for (SubtitleItem& t : track.items)
            fn(t);
}

// Moves every anchored item to the place its pin gives in `sections`.
PinDeleteLists moveItems(PageState& page, const std::vector<PinSection>& sections)
{
    PinDeleteLists doomed;
    forEachOverlay(page, [&](VideoSlice& s) {
        const SectionPin pin = sectionPinOf(s);
        if (!pin.isStartPinned()) {
            spdlog::trace("[{}] skip uuid={} invalidPin", "rippleVideoSliceItem", s.uuid);
            return;
        }
        const bool follows = PinManager::lengthFollows(s);
        std::int64_t start = s.startTimeUs;
        std::int64_t length = s.displayDurationUs;
        PinManager::resolvePinnedRange(pin, sections, follows, start, length);
        spdlog::trace("[{}] uuid={} lengthFollows={} pinStartSec={} pinStartFt={} pinEndValid={} pinEndSec={} "
                      "pinEndFt={} newStart={} newLen={}",
            "rippleVideoSliceItem", s.uuid, follows, pin.pinStartSec, pin.pinStartFt, pin.isEndPinned(), pin.pinEndSec,
            pin.pinEndFt, start, length);
        if (follows && length <= PinManager::kFloorUs) {
            doomed.overlays.push_back(s.uuid);
            return;
        }
        s.startTimeUs = start;
        s.displayDurationUs = length;
    });
    for (AudioTrack& track : page.audioTracks) {
        for (MusicItem& m : track.items) {
            if (m.pinStartSec == kNone)
                continue;
            std::int64_t start = m.startTimeUs;
            std::int64_t length = m.sliceDurationUs;
            PinManager::resolvePinnedRange(sectionPinOf(m), sections, false, start, length);
            m.startTimeUs = start;
        }
    }
    for (SubtitleTrack& track : page.subtitleTracks) {
        for (SubtitleItem& t : track.items) {
            if (t.pinStartSec == kNone)
                continue;
            const std::int64_t oldLength = std::max<std::int64_t>(0, t.endTimeUs - t.startTimeUs);
            std::int64_t start = t.startTimeUs;
            std::int64_t length = oldLength;
            PinManager::resolvePinnedRange(sectionPinOf(t), sections, true, start, length);
            if (length >= 1 && length <= PinManager::kFloorUs) {
                doomed.subtitles.push_back(t.uuid);
                continue;
            }
            t.startTimeUs = start;
            t.endTimeUs = start + (length > 0 ? length : oldLength);
        }
    }
    return doomed;
}

// Replaces every set section index of every pin through `map` (indices outside it stay).
void remapSections(PageState& page, const std::vector<std::int32_t>& map)
{
    const auto remap = [&](std::int32_t& section) {
        if (section == kNone || section < 0 || static_cast<std::size_t>(section) >= map.size())
            return;
        const std::int32_t mapped = map[static_cast<std::size_t>(section)];
        if (mapped >= 0)
            section = mapped;
    };
    forEachSecondary(page, [&](auto& item) {
        if (item.pinStartSec == kNone)
            return;
        remap(item.pinStartSec);
        remap(item.pinEndSec);
    });
}

} // namespace

PinManager::PinManager(EditorSession* session, QObject* parent)
    : QObject(parent)
    , m_session(session)
{
}

PinManager::~PinManager() = default;

std::vector<PinSection> PinManager::sectionsOf(const VideoTrack& mainTrack)
{
    std::vector<PinSection> sections;
    sections.reserve(mainTrack.items.size());
    for (const VideoSlice& s : mainTrack.items)
        sections.push_back({ s.startTimeUs, s.startTimeUs + s.displayDurationUs });
    return sections;
}

std::vector<std::string> PinManager::mainTrackSliceUuids(const PageState& page)
{
    std::vector<std::string> uuids;
    if (const VideoTrack* main = page.mainTrack()) {
        uuids.reserve(main->items.size());
        for (const VideoSlice& s : main->items)
            uuids.push_back(s.uuid);
    }
    return uuids;
}

SectionPin PinManager::computePin(
    const VideoTrack& mainTrack, std::int64_t startUs, std::int64_t lengthUs, bool lengthFollows)
{
    const std::vector<PinSection> sections = sectionsOf(mainTrack);
    SectionPin pin;
    setStart(pin, locateStart(sections, startUs));
    if (lengthFollows && lengthUs > 0 && !sections.empty())
        setEnd(pin, locateEnd(sections, startUs + lengthUs));
    return pin;
}

SectionPin PinManager::computePinWithinMain(
    const VideoTrack& mainTrack, std::int64_t startUs, std::int64_t lengthUs, bool lengthFollows)
{
    if (mainTrack.items.empty())
        return {};
    const VideoSlice& lastSlice = mainTrack.items.back();
    const std::int64_t mainEnd = lastSlice.startTimeUs + lastSlice.displayDurationUs;
    if (mainEnd > 0 && startUs >= mainEnd)
        return {};
    SectionPin pin = computePin(mainTrack, startUs, lengthUs, lengthFollows);
    if (mainEnd > 0 && startUs + lengthUs > mainEnd)
        setEnd(pin, {});
    return pin;
}

void PinManager::resolvePinnedRange(const SectionPin& pin, const std::vector<PinSection>& sections, bool lengthFollows,
    std::int64_t& startUs, std::int64_t& lengthUs)
{
    if (!pin.isStartPinned() || sections.empty())
        return;
    const auto last = static_cast<std::int32_t>(sections.size() - 1);
    const PinSection& startSection = sections[static_cast<std::size_t>(std::clamp(pin.pinStartSec, 0, last))];
    const std::int64_t allowed = std::max<std::int64_t>(0, startSection.lengthUs() - kFloorUs);
    const std::int64_t newStart = startSection.startUs + std::clamp<std::int64_t>(pin.pinStartFt, 0, allowed);
    if (lengthFollows && pin.isEndPinned()) {
        const PinSection& endSection = sections[static_cast<std::size_t>(std::clamp(pin.pinEndSec, 0, last))];
        const std::int64_t end = endSection.startUs
            + std::clamp<std::int64_t>(pin.pinEndFt, 0, std::max<std::int64_t>(0, endSection.lengthUs()));
        if (newStart < end)
            lengthUs = end - newStart;
    }
    startUs = newStart;
}

void PinManager::rebuildAllPins(PageState& page)
{
    const VideoTrack* main = page.mainTrack();
    if (!main)
        return;
    const std::vector<PinSection> sections = sectionsOf(*main);
    if (sections.empty()) {
        forEachSecondary(page, [](auto& item) { clearSectionPin(item); });
        spdlog::debug("PinManager::rebuildAllPins: re-anchored against {} sections", 0);
        return;
    }
    const std::int64_t mainEnd = sections.back().endUs;
    const bool open = mainEnd <= 0;

    forEachOverlay(page, [&](VideoSlice& s) {
        const std::int64_t start = s.startTimeUs;
        const std::int64_t end = start + s.displayDurationUs;
        if (!open && start >= mainEnd) {
            spdlog::trace("[{}] unpin uuid={} startUs={} mainEndUs={} (starts past main end)",
                "rebuildAllPins", s.uuid, start, mainEnd);
            clearSectionPin(s);
            return;
        }
        const bool straddles = mainEnd > 0 && end > mainEnd;
        if (straddles)
            spdlog::trace("[{}] straddle uuid={} startUs={} tailUs={} mainEndUs={} (tail extends past main end)",
                "rebuildAllPins", s.uuid, start, end, mainEnd);
        SectionPin pin;
        setStart(pin, locateStart(sections, start));
        if (s.mediaInfo.type != media_type::Video && s.displayDurationUs > 0 && !straddles)
            setEnd(pin, locateEnd(sections, end));
        setSectionPin(s, pin);
    });
    for (AudioTrack& track : page.audioTracks) {
        for (MusicItem& m : track.items) {
            SectionPin pin;
            if (open || m.startTimeUs < mainEnd)
                setStart(pin, locateStart(sections, m.startTimeUs));
            setSectionPin(m, pin);
        }
    }
    for (SubtitleTrack& track : page.subtitleTracks) {
        for (SubtitleItem& t : track.items) {
            SectionPin pin;
            if (open || t.startTimeUs < mainEnd) {
                setStart(pin, locateStart(sections, t.startTimeUs));
                const bool straddles = mainEnd > 0 && t.endTimeUs > mainEnd;
                if (t.endTimeUs > t.startTimeUs && !straddles)
                    setEnd(pin, locateEnd(sections, t.endTimeUs));
            }
            setSectionPin(t, pin);
        }
    }
    spdlog::debug("PinManager::rebuildAllPins: re-anchored against {} sections", sections.size());
}

PinDeleteLists PinManager::onMainRipple(PageState& page)
{
    const VideoTrack* main = page.mainTrack();
    if (!main || main->items.empty())
        return {};
    const std::vector<PinSection> sections = sectionsOf(*main);
    PinDeleteLists doomed = moveItems(page, sections);
    spdlog::debug("PinManager::onMainRipple: re-resolved against {} sections, {} below-floor deletes", sections.size(),
        doomed.size());
    return doomed;
}

void PinManager::onMainReorder(PageState& page, const std::vector<std::int32_t>& order)
{
    const VideoTrack* main = page.mainTrack();
    if (!main || order.empty())
        return;
    const auto n = static_cast<std::int32_t>(order.size());
    std::vector<std::int32_t> map(order.size(), -1);
    for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t old = order[static_cast<std::size_t>(i)];
        if (old >= 0 && old < n)
            map[static_cast<std::size_t>(old)] = i;
    }
    if (main->items.empty())
        return;
    remapSections(page, map);
    moveItems(page, sectionsOf(*page.mainTrack()));
    spdlog::debug("PinManager::onMainReorder: n={} sections", order.size());
}

void PinManager::onMainSplit(PageState& page, std::int32_t section, std::int64_t leftDisplayUs)
{
    const VideoTrack* main = page.mainTrack();
    if (!main || main->items.empty())
        return;
    forEachSecondary(page, [&](auto& item) {
        if (item.pinStartSec == kNone)
            return;
        if (item.pinStartSec > section) {
            ++item.pinStartSec;
        } else if (item.pinStartSec == section && item.pinStartFt >= leftDisplayUs) {
            // A start exactly at the cut moves to the right part.
            item.pinStartFt -= leftDisplayUs;
            ++item.pinStartSec;
        }
        if (item.pinEndSec == kNone)
            return;
        if (item.pinEndSec > section) {
            ++item.pinEndSec;
        } else if (item.pinEndSec == section && item.pinEndFt > leftDisplayUs) {
            // An end exactly at the cut stays in the left part.
            item.pinEndFt -= leftDisplayUs;
            ++item.pinEndSec;
        }
    });
    moveItems(page, sectionsOf(*main));
    spdlog::debug("PinManager::onMainSplit: section={} leftDisplayUs={}", section, leftDisplayUs);
}

PinDeleteLists PinManager::reanchorAfterMainChange(PageState& page, const std::vector<std::string>& previousMainUuids)
{
    if (previousMainUuids.empty())
        return onMainRipple(page);
    const VideoTrack* main = page.mainTrack();
    if (!main || main->items.empty())
        return {};

    std::unordered_map<std::string, std::int32_t> current;
    current.reserve(main->items.size());
    for (std::size_t i = 0; i < main->items.size(); ++i)
        current.emplace(main->items[i].uuid, static_cast<std::int32_t>(i));
    // A section that has gone maps to the nearest later one that is still there.
    std::vector<std::int32_t> map(previousMainUuids.size(), -1);
    std::int32_t carry = static_cast<std::int32_t>(main->items.size() - 1);
    for (std::size_t i = previousMainUuids.size(); i-- > 0;) {
        const auto it = current.find(previousMainUuids[i]);
        if (it != current.end())
            carry = it->second;
        map[i] = carry;
    }

    struct Saved {
        std::vector<SectionPin> pins;
        std::size_t next = 0;
    } saved;
    forEachSecondary(page, [&](auto& item) { saved.pins.push_back(sectionPinOf(item)); });
    remapSections(page, map);
    PinDeleteLists doomed = moveItems(page, sectionsOf(*main));
    forEachSecondary(page, [&](auto& item) { setSectionPin(item, saved.pins[saved.next++]); });
    return doomed;
}

} // namespace kx
