#pragma once

// Section pins of the timeline: overlay slices (video tracks after the first), music items and text
// items are anchored to the sections of the main track (section k is the k-th main-track slice).
// A pin records in which section, and how far into it, the item starts and, for items whose length
// follows the main track, ends. When the main track is reordered, rippled or split, the pins move
// every anchored item to the same place within its section; items that would shrink to the 50 ms
// floor or below are reported in delete lists for the caller to remove with undo.
//
// The operations are stateless functions over one page and hold no data; the object exists so that
// the session owns and exposes one pin manager. GUI thread only (the page belongs to the GUI thread).

#include "project/model/Model.h"
#include "project/model/SectionPin.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

class EditorSession;
struct PageState;

// One main-track section: [startUs, endUs) on the timeline.
struct PinSection {
    std::int64_t startUs = 0;
    std::int64_t endUs = 0;

    std::int64_t lengthUs() const { return endUs - startUs; }
    bool operator==(const PinSection&) const = default;
};

// Items a re-resolution left at the floor length or below: overlay slices, then text items.
struct PinDeleteLists {
    std::vector<std::string> overlays;
    std::vector<std::string> subtitles;

    std::size_t size() const { return overlays.size() + subtitles.size(); }
    bool empty() const { return overlays.empty() && subtitles.empty(); }
    bool operator==(const PinDeleteLists&) const = default;
};

class PinManager : public QObject {
    Q_OBJECT

public:
    // Shortest length an anchored item keeps, and the room kept before a section's end.
    static constexpr std::int64_t kFloorUs = 50000;

    explicit PinManager(EditorSession* session, QObject* parent = nullptr);
    ~PinManager() override;

    EditorSession* session() const { return m_session; }

    // The sections of a main track, in storage order.
    static std::vector<PinSection> sectionsOf(const VideoTrack& mainTrack);
    // The uuids of the page's main-track slices in order (empty without a main track).
    static std::vector<std::string> mainTrackSliceUuids(const PageState& page);

    // Whether an item's length follows its end pin: overlay slices of every type but video,
    // text items always, music items never.
    static bool lengthFollows(const VideoSlice& slice) { return slice.mediaInfo.type != media_type::Video; }
    static bool lengthFollows(const MusicItem&) { return false; }
    static bool lengthFollows(const SubtitleItem&) { return true; }

    // The pin of an item placed at startUs with lengthUs (the end pinned only when the length
    // follows and is positive); no pin without sections.
    static SectionPin computePin(
        const VideoTrack& mainTrack, std::int64_t startUs, std::int64_t lengthUs, bool lengthFollows);
    // computePin with the main-end rules of rebuildAllPins: nothing pinned for an item starting at or
    // after the main end, no end pin for one reaching past it.
    static SectionPin computePinWithinMain(
        const VideoTrack& mainTrack, std::int64_t startUs, std::int64_t lengthUs, bool lengthFollows);
    // The place the pin gives an item in `sections`; an unpinned item keeps startUs and lengthUs.
    static void resolvePinnedRange(const SectionPin& pin, const std::vector<PinSection>& sections, bool lengthFollows,
        std::int64_t& startUs, std::int64_t& lengthUs);

    // Recomputes every pin of the page from the items' current positions.
    static void rebuildAllPins(PageState& page);
    // Moves every anchored item to its pin in the current sections.
    static PinDeleteLists onMainRipple(PageState& page);
    // order[i] is the old index of the section now at position i.
    static void onMainReorder(PageState& page, const std::vector<std::int32_t>& order);
    // Section `section` was split into a left part of leftDisplayUs and a right part (now section+1).
    static void onMainSplit(PageState& page, std::int32_t section, std::int64_t leftDisplayUs);
    // After a main-track change, given the main-track uuids from before it: remaps the sections by
    // uuid, moves the items, then puts every pin back unchanged (callers rebuild afterwards).
    static PinDeleteLists reanchorAfterMainChange(PageState& page, const std::vector<std::string>& previousMainUuids);

private:
    EditorSession* m_session = nullptr;
};

} // namespace kx
