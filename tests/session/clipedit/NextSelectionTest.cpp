// The selection picker after a delete, step by step, over hand-built tracks.
#include "session/NextSelection.h"

#include "support/LogCapture.h"
#include "support/ProjectBuilder.h"

#include <gtest/gtest.h>

namespace kx::test {
namespace {

VideoSlice onLane(VideoSlice s, int lane)
{
    s.laneIndex = lane;
    return s;
}

struct PickCase {
    const char* name;
    std::vector<VideoSlice> items; // "d" is the deleted one
    std::int64_t playheadUs;
    std::string expected;
    const char* step;
};

TEST(NextSelection, StepsTable)
{
    const VideoSlice d = onLane(makeVideoSlice("d", 2 * kSecond, kSecond), 1);
    const PickCase cases[] = {
        { "up before down",
            { onLane(makeVideoSlice("low", 2 * kSecond, kSecond), 0), d,
                onLane(makeVideoSlice("high", 2 * kSecond, kSecond), 2) },
            2500000, "high", "step=1(up-contains)" },
        { "down when nothing above", { onLane(makeVideoSlice("low", 2 * kSecond, kSecond), 0), d }, 2500000, "low",
            "step=2(down-contains)" },
        { "right neighbour, first in list on ties",
            { d, onLane(makeVideoSlice("r1", 5 * kSecond, kSecond), 1),
                onLane(makeVideoSlice("r2", 5 * kSecond, kSecond), 1),
                onLane(makeVideoSlice("far", 8 * kSecond, kSecond), 1) },
            0, "r1", "step=3(right-neighbour)" },
        { "left neighbour", { onLane(makeVideoSlice("l0", 0, kSecond), 1), d }, 9 * kSecond, "l0",
            "step=4(left-neighbour)" },
        { "same-start sibling", { d, onLane(makeVideoSlice("twin", 2 * kSecond, kSecond), 1) }, 9 * kSecond, "twin",
            "step=4.5(same-start-sibling)" },
        { "other lane nearest start",
            { onLane(makeVideoSlice("a", 0, kSecond), 0), onLane(makeVideoSlice("b", 3 * kSecond, kSecond), 0), d },
            9 * kSecond, "b", "step=5(other-lane)" },
        { "blanks are never picked", { d, onLane(makeBlankSlice("bl", 4 * kSecond, kSecond, false), 1) }, 0, "",
            "none" },
    };
    for (const PickCase& c : cases) {
        SCOPED_TRACE(c.name);
        VideoTrack track;
        track.uuid = "ov1";
        track.items = c.items;
        LogCapture log;
        EXPECT_EQ(
            chooseNextSelectionOnTrack(std::vector { track }, "ov1", "d", 1, 2 * kSecond, c.playheadUs), c.expected);
        EXPECT_TRUE(log.contains(c.step));
    }
}

TEST(NextSelection, MusicAndCaptionsAndMissingTrack)
{
    AudioTrack audio;
    audio.uuid = "a1";
    audio.items = { makeMusicItem("m0", 0, kSecond), makeMusicItem("d", 2 * kSecond, kSecond) };
    EXPECT_EQ(chooseNextSelectionOnTrack(std::vector { audio }, "a1", "d", 0, 2 * kSecond, 0), "m0");

    SubtitleTrack subs;
    subs.uuid = "s1";
    subs.items = { makeTextItem("d", 0, kSecond), makeTextItem("t1", 3 * kSecond, 4 * kSecond) };
    EXPECT_EQ(chooseNextSelectionOnTrack(std::vector { subs }, "s1", "d", 0, 0, 0), "t1");

    LogCapture log;
    EXPECT_EQ(chooseNextSelectionOnTrack(std::vector { subs }, "nope", "d", 0, 0, 0), "");
    EXPECT_TRUE(log.contains("[DEL-SEL pick] track uuid 'nope' NOT FOUND"));
}

} // namespace
} // namespace kx::test
