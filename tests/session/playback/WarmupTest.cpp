// Planning around the playhead and the still-picture helpers: decoder demand and reader capacity,
// the overlay preroll planner, the pictogram bar windows, the cover crop and source-time rules.
#include "PlaybackFixture.h"

#include "core/atlas/ThumbnailAtlasRegistry.h"
#include "core/pictogram/PictogramCache.h"
#include "session/playback/CoverFrames.h"
#include "session/playback/PlaybackWarmup.h"

namespace kx::test {
namespace {

CompositionLayer layer(std::int32_t kind, const std::string& uuid, std::int64_t start, std::int64_t end,
    std::int32_t z = 1, const std::string& path = {})
{
    CompositionLayer l;
    l.kind = kind;
    l.uuid = uuid;
    l.sourcePath = path.empty() ? "/media/" + uuid + ".mp4" : path;
    l.startUs = start;
    l.endUs = end;
    l.sourceOutUs = end - start;
    l.zOrder = z;
    l.sourceWidth = 1920;
    l.sourceHeight = 1080;
    return l;
}

TEST(Warmup, DecoderDemandCountsOverlapsOnlyAndSizesTheReaders)
{
    using playback::peakDecoderDemand;
    EXPECT_EQ(peakDecoderDemand({}), 0);
    // Touching ranges do not overlap.
    EXPECT_EQ(peakDecoderDemand({ layer(layer_kind::Video, "a", 0, 5 * kSecond),
                  layer(layer_kind::Video, "b", 5 * kSecond, 10 * kSecond) }),
        2);
    EXPECT_EQ(peakDecoderDemand({ layer(layer_kind::Video, "a", 0, 5 * kSecond),
                  layer(layer_kind::Audio, "m", kSecond, 2 * kSecond), layer(layer_kind::Photo, "p", 0, kSecond),
                  layer(layer_kind::Video, "b", 4 * kSecond, 6 * kSecond) }),
        4);
    struct Case {
        int demand;
        int capacity;
    };
    for (const Case c : { Case { 0, 24 }, Case { 20, 28 }, Case { 60, 64 } })
        EXPECT_EQ(playback::readerCapacityFor(c.demand), c.capacity) << c.demand;
    EXPECT_EQ(playback::sharedSourcePaths({ layer(layer_kind::Video, "a", 0, 1, 1, "/x.mp4"),
                  layer(layer_kind::Audio, "b", 0, 1, 0, "/x.mp4"), layer(layer_kind::Video, "c", 0, 1, 1, "/y.mp4") }),
        std::vector<std::string> { "/x.mp4" });
}

TEST(Warmup, PrerollPlannerBoundsAndLearns)
{
    const auto noCost = [](const std::string&) { return std::int64_t { 0 }; };
    {
        // Ten active overlays leave room for at most two upcoming ones.
        std::vector<CompositionLayer> layers;
        for (int i = 0; i < 10; ++i)
            layers.push_back(layer(layer_kind::Video, "act" + std::to_string(i), 0, 10 * kSecond));
        for (int i = 0; i < 4; ++i)
            layers.push_back(layer(layer_kind::Video, "up" + std::to_string(i), kSecond + i * 100000, 9 * kSecond));
        playback::PrerollPlanner planner;
        EXPECT_EQ(planner.plan(layers, 500000, noCost).size(), 2u);
        for (int i = 0; i < 2; ++i)
            layers.push_back(layer(layer_kind::Video, "more" + std::to_string(i), 0, 10 * kSecond));
        EXPECT_TRUE(planner.plan(layers, 500000, noCost).empty()); // 12 active: nothing upcoming
    }
    {
        playback::PrerollPlanner planner;
        CompositionLayer atNow = layer(layer_kind::Video, "now", kSecond, 3 * kSecond);
        CompositionLayer reversed = layer(layer_kind::Video, "rev", 1500000, 3 * kSecond);
        reversed.isReverse = true;
        CompositionLayer mainTrack = layer(layer_kind::Video, "main", 1200000, 3 * kSecond, 0);
        const auto planned = planner.plan({ atNow, reversed, mainTrack }, kSecond, noCost);
        EXPECT_TRUE(planned.empty()); // active, reversed and main-track layers are never upcoming
    }
    {
        // 5 s ahead: a fast source is not planned (lookahead 1 s) unless chosen before.
        playback::PrerollPlanner planner;
        const CompositionLayer far = layer(layer_kind::Video, "far", 6 * kSecond, 9 * kSecond, 1, "/fast.mp4");
        planner.setOpenCostUs("/fast.mp4", 3000);
        EXPECT_TRUE(planner.plan({ far }, kSecond, noCost).empty());
        // A large source unknown to the table gets 4 s, a small one 2 s.
        CompositionLayer big = layer(layer_kind::Video, "big", 4500000, 9 * kSecond, 1, "/big.mp4");
        big.sourceWidth = 3840;
        big.sourceHeight = 2160;
        const CompositionLayer small = layer(layer_kind::Video, "small", 4500000, 9 * kSecond, 1, "/small.mp4");
        const auto chosen = planner.plan({ big, small }, kSecond, noCost);
        ASSERT_EQ(chosen.size(), 1u);
        EXPECT_EQ(chosen[0].uuid, "big");
        // Chosen once, it stays eligible up to 6 s ahead; its measured cost is learnt.
        const auto again = planner.plan({ big }, 500000, [](const std::string&) { return std::int64_t { 3000 }; });
        ASSERT_EQ(again.size(), 1u);
        EXPECT_TRUE(planner.plan({ big }, 500000, noCost).size() == 1u); // still in the previous selection
    }
}

TEST(CoverStill, CropRotationAndCoverScaling)
{
    QImage frame(1920, 1080, QImage::Format_RGB888);
    frame.fill(Qt::black);
    // Mark the centre quarter white so the crop is visible in the result.
    for (int y = 270; y < 810; ++y)
        for (int x = 480; x < 1440; ++x)
            frame.setPixelColor(x, y, Qt::white);
    CropRectF centre { 0.25, 0.25, 0.75, 0.75, 0.0 };
    const QImage cropped = bakeCoverImage(frame, centre, 960, 540, 0);
    ASSERT_EQ(cropped.size(), QSize(960, 540));
    EXPECT_EQ(cropped.pixelColor(5, 5), QColor(Qt::white));
    EXPECT_EQ(cropped.pixelColor(955, 535), QColor(Qt::white));
    // An inverted rect keeps the whole frame (black corners come back).
    const QImage whole = bakeCoverImage(frame, CropRectF { 0.8, 0.8, 0.2, 0.2, 0.0 }, 192, 108, 0);
    EXPECT_EQ(whole.pixelColor(2, 2), QColor(Qt::black));
    // A quarter turn swaps the sides before covering the output box.
    const QImage turned = bakeCoverImage(frame, CropRectF {}, 108, 192, 1);
    EXPECT_EQ(turned.size(), QSize(108, 192));
    EXPECT_EQ(turned.pixelColor(54, 96), QColor(Qt::white));
    EXPECT_TRUE(bakeCoverImage(QImage(), CropRectF {}, 10, 10, 0).isNull());
    EXPECT_TRUE(bakeCoverImage(frame, CropRectF {}, 0, 10, 0).isNull());
}

TEST(CoverStill, SourceTimeRule)
{
    struct Case {
        std::int64_t s;
        bool reversed;
        std::int64_t expected;
    };
    // Slice source window [1 s, 3 s).
    const Case cases[] = {
        { 1000000, false, 1016667 }, // at the slice start: one 60 Hz frame in
        { 1500000, false, 1500000 }, { 1000000, true, 2983333 }, // reversed: one frame before the end
        { 1500000, true, 2500000 }, { 9000000, true, 1000000 }, // never before the begin
    };
    for (const Case& c : cases)
        EXPECT_EQ(coverSourceTimeUs(c.s, 1000000, 3000000, c.reversed), c.expected) << c.s << " " << c.reversed;
}

TEST(CoverStill, ConversionRejectsShortPlanes)
{
    VideoFrameYuv420 f;
    f.width = 4;
    f.height = 4;
    f.strideY = 4;
    f.strideU = 2;
    f.strideV = 2;
    f.y.assign(16, 235);
    f.u.assign(4, 128);
    f.v.assign(3, 128); // one byte short
    EXPECT_TRUE(yuv420ToQImageManual(f).isNull());
    f.v.assign(4, 128);
    const QImage img = yuv420ToQImageManual(f);
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.pixelColor(1, 1), QColor(255, 255, 255)); // limited-range white
    f.strideY = 3;
    EXPECT_TRUE(yuv420ToQImageManual(f).isNull());
}

using Pictograms = PlaybackTest;

TEST_F(Pictograms, LevelBarsCoverTheirWindow)
{
    std::vector<float> raw(960); // 2 s at 480 values per second
    for (std::size_t i = 0; i < raw.size(); ++i)
        raw[i] = static_cast<float>(i);
    session->pictogramCache()->storeRawLevels("/a.wav", raw);
    const QVariantList one = session->pictogramLevelBars("/a.wav", 0, kSecond, 1);
    ASSERT_EQ(one.size(), 1);
    EXPECT_FLOAT_EQ(one[0].toFloat(), 479.0f); // samples 0..479
    // More bars than samples: every bar still covers one sample.
    const QVariantList many = session->pictogramLevelBars("/a.wav", 0, 10000, 10);
    ASSERT_EQ(many.size(), 10);
    EXPECT_FLOAT_EQ(many[9].toFloat(), 3.0f);
    EXPECT_TRUE(session->pictogramLevelBars("/a.wav", -1, kSecond, 4).isEmpty());
    EXPECT_TRUE(session->pictogramLevelBars("/a.wav", 2 * kSecond, kSecond, 4).isEmpty());
    EXPECT_TRUE(session->pictogramLevelBars("/b.wav", 0, kSecond, 4).isEmpty());
}

TEST_F(Pictograms, RequestDecodesInTheBackgroundAndAnnouncesReady)
{
    ClipSpec spec;
    spec.video = false;
    spec.container = "wav";
    spec.audioCodec = "pcm_s16le";
    spec.durationSec = 1.0;
    const QString wav = QString::fromStdString(makeClip(spec).string());
    QSignalSpy ready(session.get(), &EditorSession::pictogramReady);
    session->requestPictogram(wav);
    ASSERT_TRUE(ready.wait(10000));
    EXPECT_EQ(ready.at(0).at(0).toString(), wav);
    const QVariantList bars = session->pictogramLevelBars(wav, 0, kSecond, 4);
    ASSERT_EQ(bars.size(), 4);
    EXPECT_GT(bars[0].toDouble(), 0.05); // the generated tone (about 1/8 of full scale)
    session->ensureAtlasBuilt(QString(), wav); // no hash: nothing happens
    EXPECT_EQ(session->atlasRegistry()->stateFor(QString()), 0);
}

} // namespace
} // namespace kx::test
