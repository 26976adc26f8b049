// Section pins: where an item is anchored, and where the anchor puts it after the main track is
// rippled, reordered, split or changed.
#include "support/ProjectBuilder.h"

#include "project/model/PageState.h"
#include "session/PinManager.h"

#include <gtest/gtest.h>

namespace kx::test {
namespace {

constexpr std::int32_t kNone = SectionPin::kNone;

// A page with main-track sections of the given lengths ("m0", "m1", ...) back to back from 0, one
// overlay track, one audio track and one subtitle track.
PageState pageWithMain(const std::vector<std::int64_t>& lengths)
{
    PageState page;
    page.videoTracks.resize(2);
    page.videoTracks[0].uuid = "main";
    page.videoTracks[1].uuid = "ov1";
    page.audioTracks.resize(1);
    page.audioTracks[0].uuid = "a1";
    page.subtitleTracks.resize(1);
    page.subtitleTracks[0].uuid = "s1";
    std::int64_t at = 0;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        page.videoTracks[0].items.push_back(makeVideoSlice("m" + std::to_string(i), at, lengths[i]));
        at += lengths[i];
    }
    return page;
}

VideoSlice& addOverlay(PageState& page, VideoSlice s)
{
    page.videoTracks[1].items.push_back(std::move(s));
    return page.videoTracks[1].items.back();
}

// Lengths of the main track after section `index` changed by deltaUs, later sections moved.
void resizeSection(PageState& page, std::size_t index, std::int64_t deltaUs)
{
    auto& items = page.videoTracks[0].items;
    items[index].displayDurationUs += deltaUs;
    for (std::size_t i = index + 1; i < items.size(); ++i)
        items[i].startTimeUs += deltaUs;
}

struct LocateCase {
    const char* name;
    std::int64_t startUs;
    std::int64_t lengthUs;
    bool lengthFollows;
    SectionPin expected;
};

TEST(PinManagerTest, ComputePinLocatesStartsAndEndsOnBoundaries)
{
    // Sections: [0, 2 s) [2 s, 5 s) [5 s, 6 s) [6 s, 10 s).
    const PageState page = pageWithMain({ 2 * kSecond, 3 * kSecond, kSecond, 4 * kSecond });
    const VideoTrack& main = page.videoTracks[0];
    const LocateCase cases[] = {
        { "start on a cut belongs to the right section, end on it to the left", 5 * kSecond, kSecond, true,
            { 2, 0, 2, kSecond } },
        { "end on the cut between sections 2 and 3 stays in section 2", 5 * kSecond + 200000, 800000, true,
            { 2, 200000, 2, kSecond } },
        { "inside sections", 2500000, 4 * kSecond, true, { 1, 500000, 3, 500000 } },
        { "length does not follow: no end pin", 2500000, 3 * kSecond, false, { 1, 500000, kNone, 0 } },
        { "zero length: no end pin", 2500000, 0, true, { 1, 500000, kNone, 0 } },
        { "before the first section", -kSecond, 500000, true, { 0, 0, 0, 0 } },
        { "past the last section's end", 11 * kSecond, kSecond, true, { 3, 4 * kSecond, 3, 4 * kSecond } },
        { "at 0", 0, 2 * kSecond, true, { 0, 0, 0, 2 * kSecond } },
    };
    for (const LocateCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PinManager::computePin(main, c.startUs, c.lengthUs, c.lengthFollows), c.expected);
    }
    // The main-end rules: past the end nothing is pinned; reaching past it drops the end pin.
    EXPECT_EQ(PinManager::computePinWithinMain(main, 10 * kSecond, kSecond, true), SectionPin {});
    EXPECT_EQ(PinManager::computePinWithinMain(main, 9 * kSecond, 2 * kSecond, true),
        (SectionPin { 3, 3 * kSecond, kNone, 0 }));
    EXPECT_EQ(PinManager::computePin(VideoTrack {}, kSecond, kSecond, true), SectionPin {});
}

TEST(PinManagerTest, RebuildAppliesTheMainEndRules)
{
    PageState page = pageWithMain({ 2 * kSecond, 3 * kSecond });
    addOverlay(page, makePhotoSlice("inside", 500000, 3 * kSecond));
    addOverlay(page, makeVideoSlice("video", 500000, 3 * kSecond));
    addOverlay(page, makePhotoSlice("tail", 4 * kSecond, 2 * kSecond));
    addOverlay(page, makePhotoSlice("after", 5 * kSecond, kSecond));
    page.audioTracks[0].items.push_back(makeMusicItem("music", 2 * kSecond, 10 * kSecond));
    page.audioTracks[0].items.push_back(makeMusicItem("late", 6 * kSecond, kSecond));
    page.subtitleTracks[0].items.push_back(makeTextItem("text", kSecond, 2 * kSecond));
    page.subtitleTracks[0].items.push_back(makeTextItem("empty", kSecond, kSecond));
    page.subtitleTracks[0].items.push_back(makeTextItem("past", 4 * kSecond, 6 * kSecond));
    PinManager::rebuildAllPins(page);

    const auto& ov = page.videoTracks[1].items;
    EXPECT_EQ(sectionPinOf(ov[0]), (SectionPin { 0, 500000, 1, 1500000 }));
    EXPECT_EQ(sectionPinOf(ov[1]), (SectionPin { 0, 500000, kNone, 0 })) << "a video overlay keeps its length";
    EXPECT_EQ(sectionPinOf(ov[2]), (SectionPin { 1, 2 * kSecond, kNone, 0 })) << "reaches past the main end";
    EXPECT_EQ(sectionPinOf(ov[3]), SectionPin {}) << "starts at the main end";
    EXPECT_EQ(sectionPinOf(page.audioTracks[0].items[0]), (SectionPin { 1, 0, kNone, 0 }));
    EXPECT_EQ(sectionPinOf(page.audioTracks[0].items[1]), SectionPin {});
    const auto& texts = page.subtitleTracks[0].items;
    EXPECT_EQ(sectionPinOf(texts[0]), (SectionPin { 0, kSecond, 0, 2 * kSecond })) << "ends on the cut";
    EXPECT_EQ(sectionPinOf(texts[1]), (SectionPin { 0, kSecond, kNone, 0 }));
    EXPECT_EQ(sectionPinOf(texts[2]), (SectionPin { 1, 2 * kSecond, kNone, 0 }));

    // With an empty main track every pin is cleared.
    page.videoTracks[0].items.clear();
    PinManager::rebuildAllPins(page);
    EXPECT_EQ(sectionPinOf(ov[0]), SectionPin {});
    EXPECT_EQ(sectionPinOf(page.audioTracks[0].items[0]), SectionPin {});
    EXPECT_EQ(sectionPinOf(texts[0]), SectionPin {});
}

struct RippleCase {
    const char* name;
    std::int64_t section1DeltaUs; // change of section 1's length (later sections follow)
    std::int64_t photoStart, photoLength; // expected; -1: listed for deletion
    std::int64_t videoStart, videoLength;
    std::int64_t musicStart;
    std::int64_t textStart, textEnd; // -1: listed for deletion
};

TEST(PinManagerTest, RippleKeepsItemsInTheirSections)
{
    // Sections [0, 2 s) [2 s, 5 s) [5 s, 7 s). A photo and a video overlay on section 1 from 3 s to
    // 4.5 s, a music item at 3.5 s, a text from 6 s to 6.5 s on section 2.
    const RippleCase cases[] = {
        { "section 1 grows: later items move", kSecond, 3 * kSecond, 1500000, 3 * kSecond, 1500000, 3500000,
            7 * kSecond, 7500000 },
        { "section 1 shrinks below the end offset: the photo's end follows", -kSecond, 3 * kSecond, kSecond,
            3 * kSecond, 1500000, 3500000, 5 * kSecond, 5500000 },
        { "section 1 shrinks below the start offset: starts 50 ms before its end", -2 * kSecond, -1, -1,
            2 * kSecond + 950000, 1500000, 2 * kSecond + 950000, 4 * kSecond, 4500000 },
    };
    for (const RippleCase& c : cases) {
        SCOPED_TRACE(c.name);
        PageState page = pageWithMain({ 2 * kSecond, 3 * kSecond, 2 * kSecond });
        addOverlay(page, makePhotoSlice("photo", 3 * kSecond, 1500000));
        addOverlay(page, makeVideoSlice("video", 3 * kSecond, 1500000));
        page.audioTracks[0].items.push_back(makeMusicItem("music", 3500000, kSecond));
        page.subtitleTracks[0].items.push_back(makeTextItem("text", 6 * kSecond, 6500000));
        PinManager::rebuildAllPins(page);
        resizeSection(page, 1, c.section1DeltaUs);
        const PinDeleteLists doomed = PinManager::onMainRipple(page);

        const VideoSlice& photo = page.videoTracks[1].items[0];
        const VideoSlice& video = page.videoTracks[1].items[1];
        if (c.photoStart < 0) {
            EXPECT_EQ(doomed.overlays, std::vector<std::string> { "photo" });
        } else {
            EXPECT_TRUE(doomed.overlays.empty());
            EXPECT_EQ(photo.startTimeUs, c.photoStart);
            EXPECT_EQ(photo.displayDurationUs, c.photoLength);
        }
        EXPECT_EQ(video.startTimeUs, c.videoStart);
        EXPECT_EQ(video.displayDurationUs, c.videoLength) << "a video overlay keeps its length";
        EXPECT_EQ(page.audioTracks[0].items[0].startTimeUs, c.musicStart);
        EXPECT_EQ(page.subtitleTracks[0].items[0].startTimeUs, c.textStart);
        EXPECT_EQ(page.subtitleTracks[0].items[0].endTimeUs, c.textEnd);
    }
}

TEST(PinManagerTest, TextAtTheFloorIsListedJustAboveItMoves)
{
    const struct {
        std::int64_t remainingUs;
        bool listed;
    } cases[] = { { 50000, true }, { 50001, false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.remainingUs);
        // A text from 0.2 s to 0.9 s into section 1; section 1 then shrinks so that its end pin is
        // clamped to 0.2 s + remainingUs while its start stays.
        PageState page = pageWithMain({ 2 * kSecond, 2 * kSecond });
        page.subtitleTracks[0].items.push_back(makeTextItem("t", 2200000, 2900000));
        PinManager::rebuildAllPins(page);
        resizeSection(page, 1, 200000 + c.remainingUs - 2 * kSecond);
        const PinDeleteLists doomed = PinManager::onMainRipple(page);
        EXPECT_EQ(doomed.subtitles.size(), c.listed ? 1u : 0u);
        const SubtitleItem& t = page.subtitleTracks[0].items[0];
        if (!c.listed) {
            EXPECT_EQ(t.startTimeUs, 2200000);
            EXPECT_EQ(t.endTimeUs, 2200000 + c.remainingUs);
        }
    }
}

TEST(PinManagerTest, ReorderMovesItemsWithTheirSection)
{
    // [A 2 s, B 3 s, C 1 s] reordered to [C, A, B]: order = 2, 0, 1.
    PageState page = pageWithMain({ 2 * kSecond, 3 * kSecond, kSecond });
    addOverlay(page, makePhotoSlice("onB", 2500000, kSecond));
    page.audioTracks[0].items.push_back(makeMusicItem("onC", 5200000, kSecond));
    PinManager::rebuildAllPins(page);
    auto& main = page.videoTracks[0].items;
    std::vector<VideoSlice> reordered { main[2], main[0], main[1] };
    std::int64_t at = 0;
    for (VideoSlice& s : reordered) {
        s.startTimeUs = at;
        at += s.displayDurationUs;
    }
    main = reordered;
    PinManager::onMainReorder(page, { 2, 0, 1 });

    const VideoSlice& onB = page.videoTracks[1].items[0];
    EXPECT_EQ(onB.pinStartSec, 2);
    EXPECT_EQ(onB.startTimeUs, 3 * kSecond + 500000) << "B now starts at 3 s";
    EXPECT_EQ(onB.displayDurationUs, kSecond);
    EXPECT_EQ(page.audioTracks[0].items[0].startTimeUs, 200000) << "C now starts at 0";
}

TEST(PinManagerTest, SplitRemapsPinsAndKeepsItemsInPlace)
{
    // Section 1 spans [2 s, 10 s); it is split at 4 s into [2 s, 6 s) and [6 s, 10 s).
    PageState page = pageWithMain({ 2 * kSecond, 8 * kSecond, kSecond });
    addOverlay(page, makePhotoSlice("at6", 8 * kSecond, 500000)); // offset 6 s
    addOverlay(page, makePhotoSlice("atCut", 6 * kSecond, 500000)); // offset 4 s exactly
    addOverlay(page, makePhotoSlice("endsAtCut", 5 * kSecond, kSecond));
    addOverlay(page, makePhotoSlice("later", 10200000, 300000)); // section 2
    PinManager::rebuildAllPins(page);
    const PageState before = page;

    auto& main = page.videoTracks[0].items;
    VideoSlice right = main[1];
    right.uuid = "m1b";
    right.startTimeUs = 6 * kSecond;
    right.displayDurationUs = 4 * kSecond;
    main[1].displayDurationUs = 4 * kSecond;
    main.insert(main.begin() + 2, right);
    PinManager::onMainSplit(page, 1, 4 * kSecond);

    const auto& ov = page.videoTracks[1].items;
    EXPECT_EQ(sectionPinOf(ov[0]), (SectionPin { 2, 2 * kSecond, 2, 2500000 }));
    EXPECT_EQ(sectionPinOf(ov[1]), (SectionPin { 2, 0, 2, 500000 }));
    EXPECT_EQ(sectionPinOf(ov[2]), (SectionPin { 1, 3 * kSecond, 1, 4 * kSecond })) << "an end on the cut stays left";
    EXPECT_EQ(ov[3].pinStartSec, 3);
    for (std::size_t i = 0; i < ov.size(); ++i) {
        EXPECT_EQ(ov[i].startTimeUs, before.videoTracks[1].items[i].startTimeUs) << ov[i].uuid;
        EXPECT_EQ(ov[i].displayDurationUs, before.videoTracks[1].items[i].displayDurationUs) << ov[i].uuid;
    }
}

TEST(PinManagerTest, ReanchorFollowsSectionsByUuidAndKeepsThePins)
{
    // m1 is deleted and the main track closes up: items of m1 go to the next surviving section.
    PageState page = pageWithMain({ 2 * kSecond, 3 * kSecond, 2 * kSecond });
    addOverlay(page, makePhotoSlice("onM1", 2500000, 500000));
    addOverlay(page, makePhotoSlice("onM2", 5500000, 500000));
    PinManager::rebuildAllPins(page);
    const std::vector<std::string> previous = PinManager::mainTrackSliceUuids(page);
    EXPECT_EQ(previous, (std::vector<std::string> { "m0", "m1", "m2" }));
    const SectionPin pinM2 = sectionPinOf(page.videoTracks[1].items[1]);

    auto& main = page.videoTracks[0].items;
    main.erase(main.begin() + 1);
    main[1].startTimeUs = 2 * kSecond;
    const PinDeleteLists doomed = PinManager::reanchorAfterMainChange(page, previous);
    EXPECT_TRUE(doomed.empty());
    const auto& ov = page.videoTracks[1].items;
    EXPECT_EQ(ov[0].startTimeUs, 2500000) << "m1's items land on m2, which took its place";
    EXPECT_EQ(ov[1].startTimeUs, 2500000);
    EXPECT_EQ(sectionPinOf(ov[1]), pinM2) << "pins are put back for the caller to rebuild";
}

TEST(PinManagerTest, RebuildOnALargePageAnchorsEveryItem)
{
    // 1,000 sections of 2 s with an overlay, a music item and a text on every tenth.
    std::vector<std::int64_t> lengths(1000, 2 * kSecond);
    PageState page = pageWithMain(lengths);
    for (int i = 0; i < 1000; i += 10) {
        const std::int64_t at = i * 2 * kSecond + 300000;
        addOverlay(page, makePhotoSlice("o" + std::to_string(i), at, 3 * kSecond));
        page.audioTracks[0].items.push_back(makeMusicItem("a" + std::to_string(i), at, kSecond));
        page.subtitleTracks[0].items.push_back(makeTextItem("t" + std::to_string(i), at, at + 500000));
    }
    PinManager::rebuildAllPins(page);
    for (std::size_t k = 0; k < page.videoTracks[1].items.size(); ++k) {
        const auto i = static_cast<std::int32_t>(k * 10);
        ASSERT_EQ(sectionPinOf(page.videoTracks[1].items[k]), (SectionPin { i, 300000, i + 1, 1300000 }));
        ASSERT_EQ(page.audioTracks[0].items[k].pinStartSec, i);
        ASSERT_EQ(sectionPinOf(page.subtitleTracks[0].items[k]), (SectionPin { i, 300000, i, 800000 }));
    }
}

} // namespace
} // namespace kx::test
