// Row lookups in a track and the capture and restore of linked item times.
#include "support/ProjectBuilder.h"

#include "project/model/PageState.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

using test::kSecond;

PageState linkedPage()
{
    PageState page;
    page.videoTracks.resize(2);
    page.videoTracks[0].uuid = "main";
    page.videoTracks[0].items
        = { test::makeVideoSlice("m0", 0, 2 * kSecond), test::makeVideoSlice("m1", 2 * kSecond, kSecond) };
    page.videoTracks[1].uuid = "ov";
    page.videoTracks[1].items
        = { test::makeVideoSlice("o0", 500000, kSecond), test::makeVideoSlice("o1", 2500000, kSecond) };
    page.subtitleTracks.resize(1);
    page.subtitleTracks[0].items = { test::makeTextItem("t0", 0, 1000000), test::makeTextItem("t1", 1000000, 3000000) };
    return page;
}

TEST(PageLinkedItems, SliceRowInTrack)
{
    const PageState page = linkedPage();
    EXPECT_EQ(page.sliceRowInTrack("main", "m1"), 1);
    EXPECT_EQ(page.sliceRowInTrack("ov", "o0"), 0);
    EXPECT_EQ(page.sliceRowInTrack("ov", "m1"), -1);
    EXPECT_EQ(page.sliceRowInTrack("nope", "m1"), -1);
}

TEST(PageLinkedItems, CaptureOverlapsAndRestoreTimes)
{
    PageState page = linkedPage();
    // [1 s, 2.5 s): o0 ends inside, o1 starts at the end (excluded), t0 ends at the start
    // (excluded), t1 covers it; main-track slices are never captured.
    const auto captured = PageState::captureLinkedItemsInRange(page, kSecond, 2500000);
    ASSERT_EQ(captured.size(), 2u);
    EXPECT_EQ(captured[0], (LinkedItemTime { "o0", false, 500000, kSecond }));
    EXPECT_EQ(captured[1], (LinkedItemTime { "t1", true, kSecond, 2 * kSecond }));

    page.videoTracks[1].items[0].startTimeUs += 700000;
    page.subtitleTracks[0].items[1].startTimeUs = 0;
    page.subtitleTracks[0].items[1].endTimeUs = 5 * kSecond;
    page.videoTracks[1].items[1].startTimeUs = 9 * kSecond;
    PageState::restoreLinkedItemTimes(page, captured);
    EXPECT_EQ(page.videoTracks[1].items[0].startTimeUs, 500000);
    EXPECT_EQ(page.subtitleTracks[0].items[1].startTimeUs, kSecond);
    EXPECT_EQ(page.subtitleTracks[0].items[1].endTimeUs, 3 * kSecond);
    EXPECT_EQ(page.videoTracks[1].items[1].startTimeUs, 9 * kSecond); // not captured, left alone
}

} // namespace
} // namespace kx
