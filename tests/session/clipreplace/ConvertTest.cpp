// Moving slices between the main track and overlay tracks over a real session: the picture's
// canvas rectangle before and after (computed here from canvas, transform and scale mode by the
// compositor's rules), the placeholder or the closed hole by mode, the track made and taken back,
// the main-track end, and the way back with its snapping and Gap filling.
#include "../import/ImportFixture.h"

#include "project/page/GapSlices.h"
#include "render/geometry/LayerGeometry.h"
#include "session/ClipEditController.h"
#include "support/LogCapture.h"

namespace kx::test {
namespace {

constexpr std::int64_t kMs = 1000;

LayerTransform layerOf(const SliceTransform& s)
{
    LayerTransform t;
    t.posXNorm = s.posXNorm;
    t.posYNorm = s.posYNorm;
    t.scale = s.scale;
    t.scaleX = s.scaleX;
    t.scaleY = s.scaleY;
    t.anchorX = s.anchorPointX01;
    t.anchorY = s.anchorPointY01;
    t.offsetX = s.offsetXBase375;
    t.offsetY = s.offsetYBase375;
    return t;
}

// Where the compositor draws a slice: main-track layers from the canvas fit or cover (photos from
// the photo canvas rectangle), overlays from the automatic square (version 1) or the versioned
// rectangle, then the transform.
LayerRect drawnRect(int W, int H, const VideoSlice& s, bool onMain)
{
    const int w = s.mediaInfo.imageWidth;
    const int h = s.mediaInfo.imageHeight;
    const double aspect = static_cast<double>(w) / h;
    const LayerRect canvas { 0, 0, W, H };
    const bool photo = s.mediaInfo.type == media_type::Photo;
    LayerRect base;
    if (onMain)
        base = photo ? computePhotoCanvasRect(true, s.scaleMode, W, H, aspect)
                     : computeSliceCanvasRect(W, H, w, h, s.scaleMode, CropRectF {}, LayerTransform {});
    else if (s.transform.pipBaseRectVersion >= 2)
        base = computePipCanvasRect(canvas, w, h, s.scaleMode);
    else
        base = photo ? computePhotoCanvasRect(false, s.scaleMode, W, H, aspect)
                     : scaleRectToPlate(computePipCanvasRectForSize(canvas, 0), w, h);
    LayerRect placed = layerTransformToCanvasQuad(canvas, base, layerOf(s.transform));
    if (photo)
        placed = photoLayerPixelSize(placed, s.scaleMode, aspect);
    return placed;
}

void expectSameRect(const LayerRect& a, const LayerRect& b)
{
    EXPECT_LE(std::abs(a.x - b.x), 1) << a.x << " vs " << b.x;
    EXPECT_LE(std::abs(a.y - b.y), 1) << a.y << " vs " << b.y;
    EXPECT_LE(std::abs(a.w - b.w), 1) << a.w << " vs " << b.w;
    EXPECT_LE(std::abs(a.h - b.h), 1) << a.h << " vs " << b.h;
}

class ConvertTest : public ImportTest {
protected:
    ClipEditController& edit() { return *session->clipEditController(); }
    VideoSlice& at(const std::string& uuid) { return *session->findSlice(uuid); }

    // Gives every slice of the page a real size so that its picture can be placed.
    void sized(int w = 1280, int h = 720)
    {
        for (VideoTrack& t : page().videoTracks)
            for (VideoSlice& s : t.items)
                if (s.mediaInfo.type != media_type::Blank) {
                    s.mediaInfo.imageWidth = w;
                    s.mediaInfo.imageHeight = h;
                }
    }
    const VideoSlice* onOverlay(std::size_t track = 1)
    {
        return page().videoTracks.size() > track && !page().videoTracks[track].items.empty()
            ? &page().videoTracks[track].items.front()
            : nullptr;
    }
    // The slice of the main track that is not one of the builder's ("m*") nor a Gap.
    const VideoSlice* newMainSlice()
    {
        for (const VideoSlice& s : page().videoTracks.front().items)
            if (s.uuid.rfind('m', 0) != 0 && !s.isGap && s.mediaInfo.type != media_type::Blank)
                return &s;
        return nullptr;
    }
};

TEST_F(ConvertTest, TheOverlayCopyShowsThePictureWhereTheMainSliceShowedIt)
{
    struct Case {
        const char* name;
        int canvasW, canvasH, w, h;
        std::int32_t type, scaleMode;
        SliceTransform t;
    };
    auto moved = [](double x, double y, double scale) {
        SliceTransform t;
        t.posXNorm = x;
        t.posYNorm = y;
        t.scale = scale;
        return t;
    };
    const Case cases[] = {
        { "video fit, landscape", 1920, 1080, 1280, 720, media_type::Video, scale_mode::Fit, moved(0.3, 0.4, 0.5) },
        { "video fill, portrait media", 1920, 1080, 720, 1280, media_type::Video, scale_mode::Fill,
            moved(0.6, 0.5, 0.7) },
        { "video fit, portrait canvas", 1080, 1920, 1920, 1080, media_type::Video, scale_mode::Fit,
            moved(0.5, 0.25, 1.4) },
        { "photo fit", 1920, 1080, 800, 600, media_type::Photo, scale_mode::Fit, moved(0.7, 0.7, 0.6) },
        { "photo fill", 1080, 1080, 600, 900, media_type::Photo, scale_mode::Fill, moved(0.45, 0.55, 0.8) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open([&](ProjectBuilder& b) {
            b.page().renderRatioWidth = c.canvasW;
            b.page().renderRatioHeight = c.canvasH;
            b.main({ 2 * kSecond, 3 * kSecond, 2 * kSecond });
        });
        VideoSlice& m1 = at("m1");
        m1.mediaInfo.type = c.type;
        m1.mediaInfo.imageWidth = c.w;
        m1.mediaInfo.imageHeight = c.h;
        m1.scaleMode = c.scaleMode;
        m1.transform = c.t;
        const LayerRect before = drawnRect(c.canvasW, c.canvasH, m1, true);
        ASSERT_TRUE(edit().convertSliceToPip(QStringLiteral("m1")));
        const VideoSlice* copy = onOverlay();
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->transform.pipBaseRectVersion, 2);
        expectSameRect(drawnRect(c.canvasW, c.canvasH, *copy, false), before);
        session->closeProject();
    }
}

TEST_F(ConvertTest, AnUntouchedSliceBecomesItsNaturalSizeAndUuidsFollowTheRules)
{
    open([](ProjectBuilder& b) {
        b.page().renderRatioWidth = 1920;
        b.page().renderRatioHeight = 1080;
        b.main({ 2 * kSecond, 2 * kSecond, 2 * kSecond, 2 * kSecond });
    });
    sized(640, 480);
    at("m2").mediaInfo.durationUs = 0; // still importing: its media info is incomplete
    ASSERT_TRUE(edit().convertSliceToPip(QStringLiteral("m1")));
    const VideoSlice* copy = onOverlay();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->uuid, "m1");
    EXPECT_EQ(copy->scaleMode, scale_mode::Fit);
    EXPECT_EQ(copy->transform.pipBaseRectVersion, 2);
    EXPECT_DOUBLE_EQ(copy->transform.scale, 1.0 / std::max(1.0, std::min(1080.0 / 480.0, 1920.0 / 640.0)));
    // Drawn at its natural 640 x 480, centred.
    expectSameRect(drawnRect(1920, 1080, *copy, false), LayerRect { 640, 300, 640, 480 });
    EXPECT_TRUE(copy->lanePinned);
    EXPECT_EQ(copy->transition, TransitionModel {});

    ASSERT_TRUE(edit().convertSliceToPip(QStringLiteral("m2")));
    EXPECT_TRUE(session->sliceOnPipTrack(QStringLiteral("m2"))); // incomplete: uuid kept
    ASSERT_TRUE(edit().convertSliceToPipImpl("m3", true, {}));
    EXPECT_TRUE(session->sliceOnPipTrack(QStringLiteral("m3"))); // kept on request
}

TEST_F(ConvertTest, TheMainTrackClosesUpOrKeepsAPlaceholderByMode)
{
    struct Case {
        const char* name;
        MainTrackPolicy policy;
        const char* source;
        // Main track after (uuid or "<gap>" / "<blank>", start, length).
        std::vector<std::tuple<std::string, std::int64_t, std::int64_t>> main;
        const char* selected; // "<blank>": the placeholder
    };
    const std::int64_t s = kSecond;
    const Case cases[] = {
        // The copy [2,5) now runs 1 s past the closed-up main track: a Blank covers it.
        { "quick, middle", MainTrackPolicy::Quick, "m1",
            { { "m0", 0, 2 * s }, { "m2", 2 * s, 2 * s }, { "<blank>", 4 * s, 1 * s } }, "m2" },
        { "quick, last", MainTrackPolicy::Quick, "m2",
            { { "m0", 0, 2 * s }, { "m1", 2 * s, 3 * s }, { "<blank>", 5 * s, 2 * s } }, "<blank>" },
        { "pro auto-ripple, middle", MainTrackPolicy::ProAutoRipple, "m1",
            { { "m0", 0, 2 * s }, { "<gap>", 2 * s, 3 * s }, { "m2", 5 * s, 2 * s } }, "<blank>" },
        { "pro manual, middle", MainTrackPolicy::ProManual, "m1",
            { { "m0", 0, 2 * s }, { "<gap>", 2 * s, 3 * s }, { "m2", 5 * s, 2 * s } }, "<blank>" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open([](ProjectBuilder& b) { b.main({ 2 * kSecond, 3 * kSecond, 2 * kSecond }); }, c.policy);
        sized();
        const TrackSnapshot before(page());
        ASSERT_TRUE(edit().convertSliceToPip(QString::fromLatin1(c.source)));
        std::vector<std::tuple<std::string, std::int64_t, std::int64_t>> got;
        std::string placeholder;
        for (const VideoSlice& sl : page().videoTracks.front().items) {
            const bool blank = sl.mediaInfo.type == media_type::Blank;
            if (blank)
                placeholder = sl.uuid;
            got.emplace_back(sl.isGap ? "<gap>" : blank ? "<blank>" : sl.uuid, sl.startTimeUs, sl.displayDurationUs);
        }
        EXPECT_EQ(got, c.main);
        const VideoSlice* copy = onOverlay();
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->startTimeUs, at(copy->uuid).startTimeUs);
        EXPECT_EQ(std::string(c.selected) == "<blank>" ? placeholder : std::string(c.selected),
            session->selectedClipId().toStdString());
        EXPECT_EQ(stack().undoCount(), 1u);
        EXPECT_EQ(stack().undoText(), "Convert to PiP");
        stack().undo();
        EXPECT_EQ(TrackSnapshot(page()), before);
        session->closeProject();
    }
}

TEST_F(ConvertTest, AShortGapLeftInProModeIsTidiedAway)
{
    open([](ProjectBuilder& b) { b.main({ 2 * kSecond, 40 * kMs, 2 * kSecond }); }, MainTrackPolicy::ProManual);
    sized();
    ASSERT_TRUE(edit().convertSliceToPip(QStringLiteral("m1")));
    const auto& main = page().videoTracks.front().items;
    ASSERT_EQ(main.size(), 2u);
    EXPECT_EQ(main[1].uuid, "m2");
    EXPECT_EQ(main[1].startTimeUs, 2 * kSecond);
}

TEST_F(ConvertTest, AnOverlayTrackIsMadeForTheFirstConversionAndTakenBack)
{
    open([](ProjectBuilder& b) { b.main({ 2 * kSecond, 3 * kSecond, 2 * kSecond }); });
    page().videoTracks.resize(1);
    session->rebuildUuidIndex();
    sized();
    ASSERT_TRUE(edit().convertSliceToPip(QStringLiteral("m1")));
    ASSERT_EQ(page().videoTracks.size(), 2u);
    const std::string firstTrack = page().videoTracks[1].uuid;
    stack().undo();
    EXPECT_EQ(page().videoTracks.size(), 1u);
    EXPECT_EQ(at("m1").startTimeUs, 2 * kSecond);
    stack().redo();
    ASSERT_EQ(page().videoTracks.size(), 2u);
    EXPECT_EQ(page().videoTracks[1].items.size(), 1u);
    stack().undo();
    EXPECT_EQ(page().videoTracks.size(), 1u);
}

TEST_F(ConvertTest, ACopyRunningPastTheMainTrackGetsABlankUpToItsEnd)
{
    struct Case {
        const char* name;
        std::int64_t lastLength; // m2, after the converted 3 s m1
        bool blank;
    };
    const Case cases[] = {
        { "2 s past the end", 1 * kSecond, true },
        { "50 ms past", 3 * kSecond - 50 * kMs, true },
        { "49.999 ms past", 3 * kSecond - 49999, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open([&](ProjectBuilder& b) { b.main({ 2 * kSecond, 3 * kSecond, c.lastLength }); });
        sized();
        ASSERT_TRUE(edit().convertSliceToPip(QStringLiteral("m1")));
        const auto& main = page().videoTracks.front().items;
        const bool appended = main.back().mediaInfo.type == media_type::Blank && !main.back().isGap;
        EXPECT_EQ(appended, c.blank);
        if (c.blank)
            EXPECT_EQ(page().mainTrackEndUs(), 5 * kSecond);
        EXPECT_EQ(stack().undoCount(), 1u);
        session->closeProject();
    }
}

TEST_F(ConvertTest, RefusalsChangeNothing)
{
    open([](ProjectBuilder& b) { b.main({ 2 * kSecond }).overlay("ov", 0, kSecond); });
    sized();
    at("m0").lockedInEditor = true;
    const TrackSnapshot before(page());
    LogCapture log;
    EXPECT_FALSE(edit().convertSliceToPip(QStringLiteral("m0")));
    EXPECT_TRUE(log.contains("convertSliceToPip: 'm0' is locked"));
    EXPECT_FALSE(edit().convertSliceToPip(QStringLiteral("ov")));
    EXPECT_TRUE(log.contains("convertSliceToPip: 'ov' not on main track"));
    EXPECT_FALSE(edit().convertSliceToPip(QString()));
    at("m0").lockedInEditor = false;
    at("ov").lockedInEditor = true;
    EXPECT_FALSE(edit().convertSliceToMain(QStringLiteral("ov")));
    EXPECT_FALSE(edit().canConvertToMainClip(QStringLiteral("ov")));
    EXPECT_FALSE(edit().convertSliceToMain(QStringLiteral("m0")));
    EXPECT_TRUE(log.contains("convertSliceToMain: 'm0' not on PiP track"));
}

TEST_F(ConvertTest, BackToTheMainTrackSnapsInQuickMode)
{
    struct Case {
        const char* name;
        std::int64_t overlayStart;
        std::int64_t expectedStart;
    };
    // m0 [0,2), m1 [2,6), m2 [6,8): the overlay's start decides which boundary of m1 it takes.
    const Case cases[] = {
        { "exactly in the middle", 4 * kSecond, 2 * kSecond },
        { "just past the middle", 4 * kSecond + 1, 6 * kSecond },
        { "past the end", 9 * kSecond, 8 * kSecond },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open([&](ProjectBuilder& b) {
            b.main({ 2 * kSecond, 4 * kSecond, 2 * kSecond }).overlay("ov", c.overlayStart, kSecond);
        });
        sized();
        const TrackSnapshot before(page());
        ASSERT_TRUE(edit().canConvertToMainClip(QStringLiteral("ov")));
        ASSERT_TRUE(edit().convertSliceToMain(QStringLiteral("ov")));
        const VideoSlice* placed = newMainSlice();
        ASSERT_NE(placed, nullptr);
        EXPECT_EQ(placed->startTimeUs, c.expectedStart);
        EXPECT_EQ(placed->laneIndex, 0);
        EXPECT_FALSE(placed->lanePinned);
        EXPECT_TRUE(page().videoTracks[1].items.empty());
        EXPECT_EQ(session->selectedClipId().toStdString(), placed->uuid);
        EXPECT_EQ(stack().undoText(), "Convert to main track");
        // The main track stays packed.
        std::int64_t end = 0;
        for (const VideoSlice& s : page().videoTracks.front().items) {
            EXPECT_EQ(s.startTimeUs, end) << s.uuid;
            end = s.startTimeUs + s.displayDurationUs;
        }
        const TrackSnapshot after(page());
        stack().undo();
        EXPECT_EQ(TrackSnapshot(page()), before);
        stack().redo();
        EXPECT_EQ(TrackSnapshot(page()), after);
        session->closeProject();
    }
}

TEST_F(ConvertTest, BackToTheMainTrackInProModeFillsAGap)
{
    struct Case {
        const char* name;
        MainTrackPolicy policy;
        std::int64_t overlayStart, overlayLength;
        bool speedCurve;
        bool accepted;
        std::int64_t expectedStart, expectedLength;
    };
    // m0 [0,2), Gap [2,5), m1 [5,7).
    const Case cases[] = {
        { "manual, fits in the Gap", MainTrackPolicy::ProManual, 3 * kSecond, kSecond, false, true, 3 * kSecond,
            kSecond },
        { "manual, shortened to the room", MainTrackPolicy::ProManual, 4 * kSecond, 2 * kSecond, false, true,
            4 * kSecond, kSecond },
        { "manual, room under 50 ms", MainTrackPolicy::ProManual, 5 * kSecond - 40 * kMs, kSecond, false, false, 0, 0 },
        { "manual, speed curve cannot shrink", MainTrackPolicy::ProManual, 4 * kSecond, 2 * kSecond, true, false, 0,
            0 },
        { "manual, not over a Gap", MainTrackPolicy::ProManual, kSecond, kSecond, false, false, 0, 0 },
        { "auto-ripple, in the Gap", MainTrackPolicy::ProAutoRipple, 3 * kSecond, 2 * kSecond, false, true, 3 * kSecond,
            2 * kSecond },
        { "auto-ripple, past the end", MainTrackPolicy::ProAutoRipple, 9 * kSecond, kSecond, false, true, 9 * kSecond,
            kSecond },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(
            [&](ProjectBuilder& b) {
                b.main({ 2 * kSecond }).gap("g0", 3 * kSecond).main({ 2 * kSecond });
                b.overlay("ov", c.overlayStart, c.overlayLength);
            },
            c.policy);
        sized();
        if (c.speedCurve)
            at("ov").speedPoints = { SpeedPoint { 0.0, 1.0 }, SpeedPoint { 1.0, 2.0 } };
        const TrackSnapshot before(page());
        LogCapture log;
        ASSERT_EQ(edit().convertSliceToMain(QStringLiteral("ov")), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(TrackSnapshot(page()), before);
            EXPECT_TRUE(log.contains("refused"));
            session->closeProject();
            continue;
        }
        const VideoSlice* placed = newMainSlice();
        ASSERT_NE(placed, nullptr);
        EXPECT_EQ(placed->startTimeUs, c.expectedStart);
        EXPECT_EQ(placed->displayDurationUs, c.expectedLength);
        // Whatever was there after the Gap did not move into the clip.
        const VideoSlice* m1 = page().findMainTrackSlice("m1");
        ASSERT_NE(m1, nullptr);
        if (c.overlayStart < 7 * kSecond)
            EXPECT_GE(m1->startTimeUs, placed->startTimeUs + placed->displayDurationUs);
        if (c.overlayStart == 9 * kSecond) {
            // A Gap fills the main track from its old end (7 s) to the clip.
            const int g = findGapStartingAt(page().videoTracks.front().items, 7 * kSecond);
            ASSERT_GE(g, 0);
            EXPECT_EQ(page().videoTracks.front().items[static_cast<std::size_t>(g)].displayDurationUs, 2 * kSecond);
        }
        stack().undo();
        EXPECT_EQ(TrackSnapshot(page()), before);
        session->closeProject();
    }
}

TEST_F(ConvertTest, BackToTheMainTrackKeepsThePictureSize)
{
    open([](ProjectBuilder& b) {
        b.page().renderRatioWidth = 1920;
        b.page().renderRatioHeight = 1080;
        b.main({ 4 * kSecond }).overlay("ov", kSecond, kSecond);
    });
    sized(1280, 720);
    VideoSlice& ov = at("ov");
    ov.mediaInfo.type = media_type::Photo;
    ov.scaleMode = scale_mode::Overlay;
    ov.transform.scale = 1.5;
    ov.transform.pipBaseRectVersion = 1;
    const LayerRect before = drawnRect(1920, 1080, ov, false);
    ASSERT_TRUE(edit().convertSliceToMain(QStringLiteral("ov")));
    const VideoSlice* placed = newMainSlice();
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->scaleMode, scale_mode::Fit);
    const LayerRect after = drawnRect(1920, 1080, *placed, true);
    EXPECT_LE(std::abs(after.w - before.w), 1);
    EXPECT_LE(std::abs(after.h - before.h), 1);
}

} // namespace
} // namespace kx::test
