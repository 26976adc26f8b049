// The record of what deleting one main-track clip does to the anchored items: which list each item
// lands in, where the shift puts it, and that applying the record with 0 restores every time.
#include "support/ProjectBuilder.h"

#include "project/model/PageState.h"
#include "session/LinkedItemsSnapshot.h"
#include "session/PinManager.h"

#include <gtest/gtest.h>

namespace kx::test {
namespace {

enum class Lands { Removed, Shifted, Spanning, Tail, Nowhere };

struct ItemCase {
    const char* uuid;
    std::int32_t kind;
    std::int64_t startUs;
    std::int64_t endUs;
    bool video; // overlays: a video (keeps its length) rather than a photo
    Lands lands;
    std::int64_t startAfter; // after the shift by minus the clip's length
    std::int64_t endAfter;
};

class LinkedItemsSnapshotTest : public ::testing::Test {
protected:
    // Sections [0, 2 s) [2 s, 5 s) [5 s, 7 s) [7 s, 10 s); clip 2 ([5 s, 7 s)) is deleted.
    static constexpr std::int32_t kClip = 2;
    static constexpr std::int64_t kLength = 2 * kSecond;

    PageState page;

    void build(const std::vector<ItemCase>& items)
    {
        page.videoTracks.resize(2);
        page.videoTracks[0].uuid = "main";
        page.videoTracks[1].uuid = "ov1";
        page.audioTracks.resize(1);
        page.audioTracks[0].uuid = "a1";
        page.subtitleTracks.resize(1);
        page.subtitleTracks[0].uuid = "s1";
        std::int64_t at = 0;
        int n = 0;
        for (std::int64_t length : { 2 * kSecond, 3 * kSecond, 2 * kSecond, 3 * kSecond }) {
            page.videoTracks[0].items.push_back(makeVideoSlice("m" + std::to_string(n++), at, length));
            at += length;
        }
        for (const ItemCase& c : items) {
            if (c.kind == linked_kind::Overlay) {
                page.videoTracks[1].items.push_back(c.video ? makeVideoSlice(c.uuid, c.startUs, c.endUs - c.startUs)
                                                            : makePhotoSlice(c.uuid, c.startUs, c.endUs - c.startUs));
            } else if (c.kind == linked_kind::Audio) {
                page.audioTracks[0].items.push_back(makeMusicItem(c.uuid, c.startUs, c.endUs - c.startUs));
            } else {
                page.subtitleTracks[0].items.push_back(makeTextItem(c.uuid, c.startUs, c.endUs));
            }
        }
        PinManager::rebuildAllPins(page);
    }

    std::pair<std::int64_t, std::int64_t> timesOf(const ItemCase& c) const
    {
        for (const auto& s : page.videoTracks[1].items)
            if (s.uuid == c.uuid)
                return { s.startTimeUs, s.startTimeUs + s.displayDurationUs };
        for (const auto& m : page.audioTracks[0].items)
            if (m.uuid == c.uuid)
                return { m.startTimeUs, m.startTimeUs + m.sliceDurationUs };
        for (const auto& t : page.subtitleTracks[0].items)
            if (t.uuid == c.uuid)
                return { t.startTimeUs, t.endTimeUs };
        return { -1, -1 };
    }
};

Lands whereListed(const LinkedItemsSnapshot& s, const std::string& uuid)
{
    for (const auto& e : s.removed)
        if (e.uuid == uuid)
            return Lands::Removed;
    for (const auto& e : s.shifted)
        if (e.uuid == uuid)
            return Lands::Shifted;
    for (const auto& e : s.spanning)
        if (e.uuid == uuid)
            return Lands::Spanning;
    for (const auto& e : s.tails)
        if (e.uuid == uuid)
            return Lands::Tail;
    return Lands::Nowhere;
}

TEST_F(LinkedItemsSnapshotTest, ListsAndShiftFollowThePins)
{
    constexpr std::int32_t O = linked_kind::Overlay;
    constexpr std::int32_t A = linked_kind::Audio;
    constexpr std::int32_t T = linked_kind::Text;
    const std::int64_t s = kSecond;
    const std::vector<ItemCase> items = {
        { "ovOnClip", O, 5500000, 6500000, false, Lands::Removed, 5500000, 6500000 },
        { "ovBehind", O, 8 * s, 8500000, false, Lands::Shifted, 6 * s, 6500000 },
        { "ovSpans", O, 1 * s, 8 * s, false, Lands::Spanning, 1 * s, 6 * s },
        { "ovSpansShort", O, 4500000, 7500000, false, Lands::Spanning, 4500000, 5500000 },
        { "videoSpans", O, 1 * s, 8 * s, true, Lands::Nowhere, 1 * s, 8 * s },
        { "ovBefore", O, 500000, 1500000, false, Lands::Nowhere, 500000, 1500000 },
        { "audioOnClip", A, 6 * s, 9 * s, false, Lands::Removed, 6 * s, 9 * s },
        { "audioBehind", A, 7 * s, 8 * s, false, Lands::Shifted, 5 * s, 6 * s },
        { "audioBefore", A, 3 * s, 9 * s, false, Lands::Nowhere, 3 * s, 9 * s },
        { "textOnClip", T, 5 * s, 7 * s, false, Lands::Removed, 5 * s, 7 * s },
        { "textTail", T, 5500000, 8 * s, false, Lands::Tail, 5 * s, 6 * s },
        { "textSpans", T, 3 * s, 8 * s, false, Lands::Spanning, 3 * s, 6 * s },
        { "textEndsOnClip", T, 3 * s, 6 * s, false, Lands::Nowhere, 3 * s, 6 * s },
        { "textBehind", T, 8 * s, 9 * s, false, Lands::Shifted, 6 * s, 7 * s },
    };
    build(items);
    // An item that starts at or after the clip's end is shifted whatever its pin says, and an
    // unpinned one is never touched.
    VideoSlice stale = makePhotoSlice("stalePin", 7500000, 500000);
    stale.pinStartSec = kClip;
    page.videoTracks[1].items.push_back(stale);
    VideoSlice loose = makePhotoSlice("unpinned", 8 * s, 500000);
    page.videoTracks[1].items.push_back(loose);
    const PageState original = page;

    const LinkedItemsSnapshot snapshot = snapshotLinkedItems(page, kClip);
    for (const ItemCase& c : items)
        EXPECT_EQ(whereListed(snapshot, c.uuid), c.lands) << c.uuid;
    EXPECT_EQ(whereListed(snapshot, "stalePin"), Lands::Shifted);
    EXPECT_EQ(whereListed(snapshot, "unpinned"), Lands::Nowhere);
    // Page order within each list, and the recorded fields.
    EXPECT_EQ(snapshot.removed,
        (std::vector<LinkedItemsSnapshot::Removed> { { "ovOnClip", O }, { "audioOnClip", A }, { "textOnClip", T } }));
    ASSERT_EQ(snapshot.tails.size(), 1u);
    EXPECT_EQ(snapshot.tails[0], (LinkedItemsSnapshot::Tail { "textTail", T, 5500000, 8 * s, 0, 500000 }));
    EXPECT_EQ(snapshot.spanning[0], (LinkedItemsSnapshot::Spanning { "ovSpans", O, 0, 7 * s, 5 * s }));

    applyLinkedItemsSnapshot(page, snapshot, -kLength);
    for (const ItemCase& c : items) {
        const auto [start, end] = timesOf(c);
        EXPECT_EQ(start, c.startAfter) << c.uuid;
        EXPECT_EQ(end, c.endAfter) << c.uuid;
    }
    EXPECT_EQ(page.videoTracks[1].items[items.size() - 8].startTimeUs, 5500000) << "stale pin shifted";

    applyLinkedItemsSnapshot(page, snapshot, 0);
    EXPECT_TRUE(page == original);
}

TEST_F(LinkedItemsSnapshotTest, ShrinkingNeverEndsBeforeTheClipStart)
{
    build({});
    // Pins that reach far past the clip while the items are short (as after a later trim): the
    // floors hold.
    VideoSlice span = makePhotoSlice("span", 4 * kSecond, 2500000);
    span.pinStartSec = 1;
    span.pinEndSec = 3;
    page.videoTracks[1].items.push_back(span);
    SubtitleItem spanText = makeTextItem("spanText", 4 * kSecond, 6 * kSecond);
    spanText.pinStartSec = 1;
    spanText.pinEndSec = 3;
    SubtitleItem tail = makeTextItem("tail", 6 * kSecond, 6500000);
    tail.pinStartSec = kClip;
    tail.pinEndSec = 3;
    page.subtitleTracks[0].items = { spanText, tail };
    const PageState original = page;

    const LinkedItemsSnapshot snapshot = snapshotLinkedItems(page, kClip);
    applyLinkedItemsSnapshot(page, snapshot, -kLength);
    EXPECT_EQ(page.videoTracks[1].items[0].displayDurationUs, kSecond) << "ends at the clip start";
    EXPECT_EQ(page.subtitleTracks[0].items[0].endTimeUs, 5 * kSecond);
    EXPECT_EQ(page.subtitleTracks[0].items[1].startTimeUs, 5 * kSecond);
    EXPECT_EQ(page.subtitleTracks[0].items[1].endTimeUs, 5 * kSecond + 1) << "keeps at least 1 us";
    applyLinkedItemsSnapshot(page, snapshot, 0);
    EXPECT_TRUE(page == original);
}

} // namespace
} // namespace kx::test
