#pragma once

#include "project/model/MainTrackPolicy.h"
#include "project/model/Tracks.h"
#include "project/model/Transition.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kx {

// One page's editing state: canvas, shared page settings, head and tail transitions and the three
// track lists. videoTracks[0] is the main track; its slices should follow each other without holes
// (checked by checkMainTrackContiguity, never repaired here).
//
// Timing helpers act on items of media type video (1000), photo (1002) and blank (1008) unless
// said otherwise; magnifier and mosaic slices are effect windows that keep their place.
// Where an overlay slice or a subtitle item stood, so that a ripple can be undone exactly.
struct LinkedItemTime {
    std::string uuid;
    bool subtitle = false; // a subtitle item; otherwise an overlay-track slice
    std::int64_t startUs = 0;
    std::int64_t lengthUs = 0;

    bool operator==(const LinkedItemTime&) const = default;
};

struct PageState {
    std::int32_t version = 1;
    std::int32_t createVersion = 1;
    std::int32_t clientType = 5;
    std::int64_t mDurationMs = 0;
    std::int64_t mCursorTimeMs = 0;
    double mCursorProgress = 0.0;
    std::int32_t mCursorSection = 0;
    std::int32_t mActionType = 0;
    std::int32_t mActionTargetType = 0;
    std::int32_t mFrameType = 2000;
    std::int32_t renderRatioWidth = 1080;
    std::int32_t renderRatioHeight = 1080;
    bool lockingRenderRatioSize = false;
    std::int32_t playbackSizeW = 0;
    std::int32_t playbackSizeH = 0;
    double dpr = 1.0;
    bool hideFullEditEntry = false;
    std::int32_t fillCropMode = 0;
    bool fillKeepAudioOfUserVideo = false;
    bool fillDisableChangeFrame = false;
    bool mainVideoEmbeddedAudioMuted = false;
    double timelineZoomPxPerMs = 0.0; // 0: not set
    TransitionModel headTransition;
    TransitionModel tailTransition;
    std::vector<VideoTrack> videoTracks;
    std::vector<AudioTrack> audioTracks;
    std::vector<SubtitleTrack> subtitleTracks;

    bool operator==(const PageState&) const = default;

    // ---- Structure and queries ----

    // Appends one empty track (empty uuid, zOrder 0, not muted, not locked) to each empty list.
    void ensureDefaultTracks();

    bool hasMainTrack() const { return !videoTracks.empty(); }
    VideoTrack* mainTrack() { return videoTracks.empty() ? nullptr : &videoTracks.front(); }
    const VideoTrack* mainTrack() const { return videoTracks.empty() ? nullptr : &videoTracks.front(); }

    // False without video tracks; true for "" and for the first video track's uuid.
    bool isMainTrackUuid(std::string_view trackUuid) const;

    // The main-track slice with this uuid, or null.
    VideoSlice* findMainTrackSlice(std::string_view uuid);
    const VideoSlice* findMainTrackSlice(std::string_view uuid) const;

    // The voice change of the first video slice (all video tracks first) or music item with this
    // uuid, or null. The caller may set or clear the optional through the pointer.
    std::optional<VoiceChangeParams>* findVoiceChange(std::string_view uuid);

    // Largest end (start + display length) over the main track; 0 without one.
    std::int64_t mainTrackEndUs() const;
    static std::int64_t mainTrackEndUs(const PageState& page) { return page.mainTrackEndUs(); }

    // Latest end among overlay slices, audio items and text items (the main track not counted).
    std::int64_t secondaryEndUs() const;

    // How far the other tracks run past the main track's end; 0 when the main track is empty or
    // ends at 0 or before.
    std::int64_t secondaryOverrunUs() const;

    // Size of the first main-track video or photo that knows its size (1000 x 1000 for the
    // built-in "clear.png", "white.png" and "black.png"); (0, 0) when none.
    std::pair<std::int32_t, std::int32_t> originalCanvasSize() const;

    // True when a text item carries speech made by this text-to-speech task.
    bool hasTtsResultOfTask(std::string_view taskUuid) const;

    // In memory, main-track slice i >= 1 holds the transition into it from slice i - 1; project
    // files of version 138 and later store it on the outgoing slice instead. These convert the
    // main track between the two placements (the vacated end gets a default record).
    void shiftTransitionsToOutgoing();
    void shiftTransitionsToIncoming();
    // The pass run on a state loaded from a file of version 138 or later before changing it.
    void updateMainTrackSlices() { shiftTransitionsToIncoming(); }

    // ---- Timing edits ----

    // Moves by deltaUs every video, photo and blank slice of the video track `trackUuid` ("" is
    // the main track) that starts at or after fromUs. Unknown track: nothing.
    void shiftTrackSlicesFrom(std::string_view trackUuid, std::int64_t fromUs, std::int64_t deltaUs);
    void setSliceRange(std::string_view trackUuid, std::int64_t fromUs, std::int64_t deltaUs)
    {
        shiftTrackSlicesFrom(trackUuid, fromUs, deltaUs);
    }
    static void setSliceRange(PageState& page, std::string_view trackUuid, std::int64_t fromUs, std::int64_t deltaUs)
    {
        page.shiftTrackSlicesFrom(trackUuid, fromUs, deltaUs);
    }

    // Linked-layer ripple of the items that follow the main track (see shiftPinnedItemsAfter).
    // Returns the main-track end before the shift.
    std::int64_t rippleItemsFrom(std::int64_t fromUs, std::int64_t deltaUs);

    // Main-track ripple at atUs (see rippleMainTrackInsert).
    void rippleFrom(std::int64_t atUs, std::int64_t deltaUs, bool linkLayers);

    // Cuts overlay slices, audio items and text items at T: those spanning T end there, those
    // starting at or after T are removed. Nothing for T < 1. Returns whether anything changed.
    bool cutSecondariesAt(std::int64_t tUs);

    // Makes the main track cover the other tracks: 0 nothing to do, 1 the others were cut at the
    // main end (overrun below thresholdUs), 2 a blank filler was appended to the main track.
    int extendMainTrackToCover(const std::string& blankImagePath, std::int64_t thresholdUs);

    // Appends a blank filler from the main-track end to endUs when endUs lies more than 49999 us
    // after it. Returns whether it appended.
    bool fillMainTrackEndWithBlank(std::int64_t endUs, const std::string& imagePath);

    // After main-track slice `index` changed its length by deltaUs (anchorUs = its old end): under
    // ProManual a shrink leaves or widens a gap at the anchor; under the pro policies a growth first
    // eats into the gap at the anchor; what remains moves the later main-track slices.
    void applyMainTrackLengthChange(int index, std::int64_t anchorUs, std::int64_t deltaUs, MainTrackPolicy policy,
        const std::string& blankImagePath);
    // Same with the policy as its stored number (0 Quick, 1 ProAutoRipple, 2 ProManual).
    void applyMainTrackLengthChange(
        int index, std::int64_t anchorUs, std::int64_t deltaUs, std::int32_t policy, const std::string& blankImagePath)
    {
        applyMainTrackLengthChange(index, anchorUs, deltaUs, static_cast<MainTrackPolicy>(policy), blankImagePath);
    }

    // Clears the transition of the first main-track slice (which has no incoming neighbour) when it
    // holds one (anything but type 1000 with interval 0), then re-checks the remaining crosses:
    // `recheckCrosses` when given, fitMainTrackCrosses otherwise. Returns whether a transition was
    // reset; nothing is re-checked when nothing was reset.
    bool resetFirstMainSliceTransition(const std::function<void(PageState&)>& recheckCrosses = {});

    // Fits every cross of the main track (the transition of slice i >= 1, leading in from slice
    // i - 1) to the timeline lengths of its two slices: an interval longer than the junction allows
    // is shortened to that limit (type kept), and a cross whose limit falls below the shortest
    // transition is removed (type 1000, interval 0, no script). Returns whether anything changed.
    bool fitMainTrackCrosses();

    // ---- Gaps of the main track ----

    bool mainTrackNeedsGapTidy() const; // see needsGapTidy
    bool dropTrailingMainTrackGap(); // see dropTrailingGap
    bool tidyMainTrackGaps(); // see kx::tidyMainTrackGaps

    // ---- Lookups and linked-item snapshots ----

    // Index of the slice in that video track; -1 when the track or the slice is missing.
    int sliceRowInTrack(std::string_view trackUuid, std::string_view sliceUuid) const;
    // Every overlay-track slice and subtitle item overlapping [fromUs, toUs), with its start and
    // length.
    static std::vector<LinkedItemTime> captureLinkedItemsInRange(
        const PageState& page, std::int64_t fromUs, std::int64_t toUs);
    // Puts each captured item still on the page back to its recorded start and length.
    static void restoreLinkedItemTimes(PageState& page, const std::vector<LinkedItemTime>& captured);
};

// A copy of a page's three track lists (used to undo batch edits as one step).
struct TrackSnapshot {
    std::vector<VideoTrack> videoTracks;
    std::vector<AudioTrack> audioTracks;
    std::vector<SubtitleTrack> subtitleTracks;

    TrackSnapshot() = default;
    explicit TrackSnapshot(const PageState& page)
        : videoTracks(page.videoTracks)
        , audioTracks(page.audioTracks)
        , subtitleTracks(page.subtitleTracks)
    {
    }
    static TrackSnapshot of(const PageState& page) { return TrackSnapshot(page); }

    void assignFrom(const PageState& page) { *this = TrackSnapshot(page); }
    void applyTo(PageState& page) const
    {
        page.videoTracks = videoTracks;
        page.audioTracks = audioTracks;
        page.subtitleTracks = subtitleTracks;
    }

    bool operator==(const TrackSnapshot&) const = default;
};

} // namespace kx
