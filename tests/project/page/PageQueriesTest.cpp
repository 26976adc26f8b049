#include "PageFixture.h"

#include "project/page/PageQueries.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

using namespace kx::test;

TEST(PageQueries, EnsureDefaultTracksFillsOnlyEmptyLists)
{
    PageState p;
    p.ensureDefaultTracks();
    ASSERT_EQ(p.videoTracks.size(), 1u);
    ASSERT_EQ(p.audioTracks.size(), 1u);
    ASSERT_EQ(p.subtitleTracks.size(), 1u);
    EXPECT_EQ(p.videoTracks[0], VideoTrack {});
    EXPECT_EQ(p.subtitleTracks[0], SubtitleTrack {});

    PageState q;
    q.audioTracks.resize(2);
    q.audioTracks[1].uuid = "second";
    q.ensureDefaultTracks();
    EXPECT_EQ(q.videoTracks.size(), 1u);
    EXPECT_EQ(q.audioTracks.size(), 2u);
    EXPECT_EQ(q.audioTracks[1].uuid, "second");
    q.ensureDefaultTracks();
    EXPECT_EQ(q.videoTracks.size(), 1u);
}

TEST(PageQueries, MainTrackIdentity)
{
    PageState none;
    EXPECT_FALSE(none.isMainTrackUuid(""));
    EXPECT_FALSE(none.isMainTrackUuid("main"));
    EXPECT_EQ(none.mainTrack(), nullptr);

    PageState p = page({ clip("a", 0, 100) }, { clip("o", 0, 50) });
    EXPECT_TRUE(p.isMainTrackUuid(""));
    EXPECT_TRUE(p.isMainTrackUuid("main"));
    EXPECT_FALSE(p.isMainTrackUuid("overlay"));
    EXPECT_NE(p.findMainTrackSlice("a"), nullptr);
    EXPECT_EQ(p.findMainTrackSlice("o"), nullptr); // overlay slices are not main-track slices
    EXPECT_EQ(p.findMainTrackSlice(""), nullptr);
}

TEST(PageQueries, Ends)
{
    struct Case {
        const char* name;
        PageState page;
        std::int64_t mainEnd, secondaryEnd, overrun;
    };
    const std::vector<Case> cases {
        { "no tracks", PageState {}, 0, 0, 0 },
        { "empty tracks", page({}), 0, 0, 0 },
        { "main only, out of order", page({ clip("b", 100, 50), clip("a", 0, 100) }), 150, 0, 0 },
        { "overlapping main slices", page({ clip("a", 0, 300), clip("b", 100, 50) }), 300, 0, 0 },
        { "zero-length slice", page({ clip("a", 0, 0) }, {}, { music("m", 0, 500) }), 0, 500, 0 },
        { "overlay beyond main", page({ clip("a", 0, 100) }, { clip("o", 50, 100) }), 100, 150, 50 },
        { "audio and text beyond main", page({ clip("a", 0, 100) }, {}, { music("m", 80, 40) }, { text("t", 0, 170) }),
            100, 170, 70 },
        { "others inside main", page({ clip("a", 0, 1000) }, { clip("o", 0, 10) }, { music("m", 0, 20) }), 1000, 20,
            0 },
        { "others without main", page({}, { clip("o", 0, 100) }), 0, 100, 0 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.page.mainTrackEndUs(), c.mainEnd) << c.name;
        EXPECT_EQ(PageState::mainTrackEndUs(c.page), c.mainEnd) << c.name;
        EXPECT_EQ(c.page.secondaryEndUs(), c.secondaryEnd) << c.name;
        EXPECT_EQ(c.page.secondaryOverrunUs(), c.overrun) << c.name;
    }
}

TEST(PageQueries, OriginalCanvasSize)
{
    auto sized = [](std::int32_t type, int w, int h, const std::string& name = "clip.mp4") {
        VideoSlice s = clip("s", 0, 100, type);
        s.mediaInfo.imageWidth = w;
        s.mediaInfo.imageHeight = h;
        s.mediaInfo.originalFileName = name;
        return s;
    };
    using Size = std::pair<std::int32_t, std::int32_t>;
    EXPECT_EQ(PageState {}.originalCanvasSize(), Size(0, 0));
    EXPECT_EQ(page({ sized(1000, 1920, 1080) }).originalCanvasSize(), Size(1920, 1080));
    EXPECT_EQ(page({ sized(1008, 640, 480), sized(1002, 0, 480), sized(1002, 300, 400) }).originalCanvasSize(),
        Size(300, 400));
    EXPECT_EQ(
        page({ sized(1002, 64, 64, "white.png"), sized(1000, 1920, 1080) }).originalCanvasSize(), Size(1000, 1000));
    EXPECT_EQ(page({ sized(4002, 640, 480) }).originalCanvasSize(), Size(0, 0));
}

TEST(PageQueries, FindVoiceChangeLooksAtSlicesThenMusic)
{
    PageState p = page({ clip("a", 0, 100) }, { clip("o", 0, 100) }, { music("m", 0, 100) });
    p.videoTracks[1].items[0].voiceChangeParams = VoiceChangeParams { "v1", "/x", 0, 100, "" };
    EXPECT_EQ(p.findVoiceChange("none"), nullptr);
    ASSERT_NE(p.findVoiceChange("o"), nullptr);
    EXPECT_EQ((*p.findVoiceChange("o"))->voiceId, "v1");
    auto* slot = p.findVoiceChange("m");
    ASSERT_NE(slot, nullptr);
    EXPECT_FALSE(slot->has_value());
    *slot = VoiceChangeParams { "v2", "/y", 0, 1, "" };
    EXPECT_EQ(p.audioTracks[0].items[0].voiceChangeParams->voiceId, "v2");

    // A slice and a music item sharing a uuid: the slice wins.
    p.audioTracks[0].items[0].uuid = "a";
    EXPECT_EQ(p.findVoiceChange("a"), &p.videoTracks[0].items[0].voiceChangeParams);
}

TEST(PageQueries, TtsResultOfTask)
{
    SubtitleItem spoken = text("t", 0, 100);
    spoken.ttsInfo = TtsInfo {};
    spoken.ttsInfo->uuid = "task-1";
    PageState p = page({}, {}, {}, { text("plain", 0, 10), spoken });
    EXPECT_TRUE(p.hasTtsResultOfTask("task-1"));
    EXPECT_TRUE(hasTtsTaskCaption(p, "task-1"));
    EXPECT_FALSE(p.hasTtsResultOfTask("task-2"));
    EXPECT_FALSE(p.hasTtsResultOfTask(""));
    SubtitleItem noTask = text("u", 0, 10);
    noTask.ttsInfo = TtsInfo {}; // empty task id never matches an empty query
    EXPECT_FALSE(page({}, {}, {}, { noTask }).hasTtsResultOfTask(""));
}

TEST(PageQueries, TransitionPlacementRoundTrip)
{
    // In memory slice i holds the transition into it; stored form holds it on the outgoing slice.
    PageState p
        = page({ clip("a", 0, 100), withTransition(clip("b", 100, 100), 3), withTransition(clip("c", 200, 100), 5) });
    p.shiftTransitionsToOutgoing();
    EXPECT_EQ(toInt(p.videoTracks[0].items[0].transition.type), 3);
    EXPECT_EQ(toInt(p.videoTracks[0].items[1].transition.type), 5);
    EXPECT_TRUE(p.videoTracks[0].items[2].transition.isNone());
    p.shiftTransitionsToIncoming();
    EXPECT_EQ(mainOf(p), "a@0+100 *b@100+100 *c@200+100");
    EXPECT_EQ(toInt(p.videoTracks[0].items[2].transition.type), 5);

    PageState one = page({ withTransition(clip("a", 0, 100)) });
    one.shiftTransitionsToIncoming();
    EXPECT_TRUE(one.videoTracks[0].items[0].transition.isNone());
    PageState empty;
    empty.shiftTransitionsToOutgoing(); // no video track: nothing happens
    EXPECT_TRUE(empty.videoTracks.empty());
}

} // namespace
} // namespace kx
