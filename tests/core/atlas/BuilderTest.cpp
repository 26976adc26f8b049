// Whole builds of generated clips: slots at the expected times (checked against FFmpeg's own decode
// of the same frames), dense and sparse modes, the fallback, rotation, HDR, cancellation and the
// sidecar write.
#include "AtlasTestSupport.h"

#include "core/atlas/AtlasFrameConversion.h"
#include "core/atlas/AtlasSlotDecoding.h"
#include "core/atlas/AtlasSlotPacking.h"
#include "core/atlas/ThumbnailAtlasBuilder.h"
#include "core/hdr/HdrToneMapping.h"

#include "support/LogCapture.h"
#include "support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

namespace {

namespace fs = std::filesystem;
using kx::ThumbnailAtlas;
using kx::ThumbnailAtlasBuilder;
using kx::test::ClipSpec;

ClipSpec clip(int fps, double seconds, int gop, int w = 320, int h = 240)
{
    ClipSpec s;
    s.width = w;
    s.height = h;
    s.fpsNum = fps;
    s.durationSec = seconds;
    s.gop = gop;
    s.audio = false;
    s.extraArgs = { "-sc_threshold", "0" };
    return s;
}

// Every frame of a file as 80 x 80 BGRA cells, scaled and cropped the way the atlas does it.
std::vector<std::string> ffmpegCells(const fs::path& file, int w, int h, const std::string& extraFilter = "")
{
    const auto c = kx::coverCropFor(w, h, 80, 80);
    const std::string filter = "scale=" + std::to_string(c.scaledWidth) + ":" + std::to_string(c.scaledHeight)
        + ":flags=area:in_color_matrix=bt709:in_range=tv:out_range=pc,crop=80:80:" + std::to_string(c.cropX) + ":"
        + std::to_string(c.cropY) + extraFilter + ",format=bgra";
    int rc = -1;
    const std::string raw = kx::test::runProgram(
        { KX_FFMPEG, "-v", "error", "-i", file.string(), "-vf", filter, "-f", "rawvideo", "-pix_fmt", "bgra", "-" },
        &rc);
    EXPECT_EQ(rc, 0);
    std::vector<std::string> cells;
    for (std::size_t o = 0; o + 80 * 80 * 4 <= raw.size(); o += 80 * 80 * 4) {
        cells.push_back(raw.substr(o, 80 * 80 * 4));
    }
    return cells;
}

QImage cellOf(const ThumbnailAtlas& atlas, std::uint32_t slot)
{
    const int x = static_cast<int>((slot % atlas.gridCols()) * atlas.thumbWidth());
    const int y = static_cast<int>((slot / atlas.gridCols()) * atlas.thumbHeight());
    return atlas.image().copy(x, y, static_cast<int>(atlas.thumbWidth()), static_cast<int>(atlas.thumbHeight()));
}

// Mean absolute difference of the colour bytes of an 80 x 80 cell and raw BGRA bytes.
double meanDiff(const QImage& cell, const std::string& bgra)
{
    double sum = 0;
    for (int y = 0; y < 80; ++y) {
        const auto* row = cell.constScanLine(y);
        for (int x = 0; x < 80 * 4; ++x) {
            if (x % 4 == 3) {
                continue;
            }
            sum += std::abs(int(row[x]) - int(static_cast<std::uint8_t>(bgra[static_cast<std::size_t>(y * 320 + x)])));
        }
    }
    return sum / (80.0 * 80.0 * 3.0);
}

// Each slot shows the frame FFmpeg decodes at its anchor, and no other anchor's frame as well.
void expectSlotsShowFramesAt(const ThumbnailAtlas& atlas, const std::vector<std::string>& cells, int fps)
{
    for (std::uint32_t s = 0; s < atlas.count(); ++s) {
        const auto frame = static_cast<std::size_t>(std::llround(atlas.anchors()[s] * fps / 1e6));
        ASSERT_LT(frame, cells.size());
        const QImage cell = cellOf(atlas, s);
        const double own = meanDiff(cell, cells[frame]);
        EXPECT_LT(own, 3.0) << "slot " << s << " at " << atlas.anchors()[s] << " us";
        for (std::uint32_t o = 0; o < atlas.count(); ++o) {
            const auto other = static_cast<std::size_t>(std::llround(atlas.anchors()[o] * fps / 1e6));
            if (other != frame) {
                EXPECT_GT(meanDiff(cell, cells[other]), own + 1.0) << "slot " << s << " also matches frame " << other;
            }
        }
    }
}

TEST(AtlasBuilder, DenseSlotsShowTheFramesAtTheirAnchors)
{
    const auto file = kx::test::makeClip(clip(25, 5.0, 25));
    ThumbnailAtlasBuilder b;
    b.mode = ThumbnailAtlasBuilder::Dense;
    kx::test::LogCapture log;
    auto r = b.build(file.string(), "h1", nullptr, {}, 0, {}, {});
    ASSERT_TRUE(r.atlas);
    EXPECT_EQ(r.mode, ThumbnailAtlasBuilder::Dense);
    EXPECT_EQ(r.paddedSlots, 0);
    const ThumbnailAtlas& a = *r.atlas;
    EXPECT_EQ(a.count(), 5u);
    EXPECT_EQ(a.gridCols(), 3u);
    EXPECT_EQ(a.gridRows(), 3u);
    EXPECT_EQ(a.anchors(), (std::vector<std::int64_t> { 0, 1000000, 2000000, 3000000, 4000000 }));
    EXPECT_EQ(a.anchorUs(), 1000000);
    EXPECT_EQ(a.flagsV2(), 0u);
    expectSlotsShowFramesAt(a, ffmpegCells(file, 320, 240), 25);
    // Unused cells are opaque black.
    EXPECT_EQ(cellOf(a, 8).pixel(40, 40), 0xff000000u);
    EXPECT_TRUE(
        log.contains("ThumbnailAtlasBuilder: build start path='" + file.string() + "' hash='h1' mode=dense count=5"));
    EXPECT_TRUE(log.contains("ThumbnailAtlasBuilder: build done path="));
}

TEST(AtlasBuilder, SparseSlotsSitOnKeyframesWithDecodedTimes)
{
    const auto file = kx::test::makeClip(clip(25, 10.0, 25));
    ThumbnailAtlasBuilder b;
    std::vector<std::uint32_t> readySlots;
    std::mutex m;
    std::shared_ptr<ThumbnailAtlas> progressive;
    int heroes = 0;
    auto r = b.build(
        file.string(), "h2", nullptr,
        [&](const QImage&) {
            std::lock_guard<std::mutex> l(m);
            ++heroes;
        },
        0, [&](std::shared_ptr<ThumbnailAtlas> p) { progressive = std::move(p); },
        [&](std::uint32_t s, const QImage& img) {
            EXPECT_EQ(img.size(), QSize(80, 80));
            std::lock_guard<std::mutex> l(m);
            readySlots.push_back(s);
        });
    ASSERT_TRUE(r.atlas);
    EXPECT_EQ(r.mode, ThumbnailAtlasBuilder::Sparse);
    const ThumbnailAtlas& a = *r.atlas;
    ASSERT_EQ(a.count(), 10u);
    for (std::uint32_t s = 0; s < 10; ++s) {
        EXPECT_EQ(a.anchors()[s], s * 1000000LL);
    }
    EXPECT_EQ(a.anchorUs(), 1000000);
    EXPECT_EQ(a.flagsV2(), kx::kAtlasFlagSparse | kx::kAtlasFlagDecodedPts);
    EXPECT_EQ(a.gridCols(), 4u);
    expectSlotsShowFramesAt(a, ffmpegCells(file, 320, 240), 25);
    EXPECT_EQ(heroes, 1);
    EXPECT_EQ(readySlots.size(), 10u);
    ASSERT_TRUE(progressive);
    EXPECT_TRUE(progressive->isComplete());
    EXPECT_EQ(progressive->image(), a.image());
}

TEST(AtlasBuilder, ParallelReadersGiveTheSameAtlasAsOne)
{
    const auto file = kx::test::makeClip(clip(25, 12.0, 25));
    ThumbnailAtlasBuilder one;
    ThumbnailAtlasBuilder many;
    many.parallelReaders = 3;
    many.readerChunk = 2;
    kx::test::LogCapture log;
    auto a = one.build(file.string(), "a", nullptr, {}, 0, {}, {});
    auto b = many.build(file.string(), "b", nullptr, {}, 0, {}, {});
    ASSERT_TRUE(a.atlas);
    ASSERT_TRUE(b.atlas);
    EXPECT_EQ(a.atlas->anchors(), b.atlas->anchors());
    EXPECT_EQ(a.atlas->image(), b.atlas->image());
    EXPECT_GE(log.count("MediaSourceReader: batched 2 requests"), 3); // chunks of two went to several readers
    EXPECT_EQ(kx::atlas::ReaderBudget::inUse(), 0);
}

TEST(AtlasBuilder, WideKeyframeGapsFallBackToDense)
{
    // Keyframes every 2 s in a 60 s clip exceed the 1.5 s limit; a small clip is cheap to decode densely.
    const auto file = kx::test::makeClip(clip(5, 60.0, 10, 160, 120));
    ThumbnailAtlasBuilder b;
    kx::test::LogCapture log;
    auto r = b.build(file.string(), "h3", nullptr, {}, 0, {}, {});
    ASSERT_TRUE(r.atlas);
    EXPECT_EQ(r.mode, ThumbnailAtlasBuilder::Dense);
    EXPECT_EQ(r.atlas->count(), 60u);
    EXPECT_EQ(r.atlas->flagsV2(), 0u);
    EXPECT_TRUE(log.contains("-- using dense anchors"));
    EXPECT_TRUE(log.contains("mode=dense(fallback) count=60"));
}

TEST(AtlasBuilder, RotationTurnsEveryCellAndIsRecordedInTheFlags)
{
    const auto file = kx::test::makeClip(clip(25, 3.0, 25));
    ThumbnailAtlasBuilder plain;
    ThumbnailAtlasBuilder turned;
    turned.rotation90Step = -1;
    auto a = plain.build(file.string(), "p", nullptr, {}, 0, {}, {});
    auto b = turned.build(file.string(), "t", nullptr, {}, 0, {}, {});
    ASSERT_TRUE(a.atlas);
    ASSERT_TRUE(b.atlas);
    EXPECT_EQ(b.atlas->flagsV2(), 0x17u);
    EXPECT_EQ(b.atlas->rotationStep(), 3);
    for (std::uint32_t s = 0; s < a.atlas->count(); ++s) {
        EXPECT_EQ(cellOf(*b.atlas, s), kx::atlas::rotateQuarterTurns(cellOf(*a.atlas, s), 3)) << s;
    }
}

TEST(AtlasBuilder, DenseRotationFlags)
{
    const auto file = kx::test::makeClip(clip(25, 2.0, 25));
    ThumbnailAtlasBuilder b;
    b.mode = ThumbnailAtlasBuilder::Dense;
    b.rotation90Step = 2;
    auto r = b.build(file.string(), "d", nullptr, {}, 0, {}, {});
    ASSERT_TRUE(r.atlas);
    EXPECT_EQ(r.atlas->flagsV2(), 0x04u);
}

double pqReference(int code)
{
    const double c = code / 255.0;
    const double d = std::pow(c, 1.0 / 78.84375);
    return 100.0 * std::pow(std::max(d - 0.8359375, 0.0) / (18.8515625 - 18.6875 * d), 1.0 / 0.1593017578125);
}

double displayReference(double linear)
{
    auto hable = [](double x) { return ((0.15 * x + 0.05) * x + 0.004) / ((0.15 * x + 0.5) * x + 0.06) - 0.06666666; };
    const double x = std::clamp(linear, 0.0, 11.2);
    return std::pow(std::clamp(hable(x) / hable(11.2), 0.0, 1.0), 1.0 / 2.2) * 255.0;
}

TEST(AtlasBuilder, PqSourceCellsAreToneMappedToSdr)
{
    ClipSpec s = clip(25, 1.0, 25);
    s.videoSource = "smptehdbars";
    s.videoCodec = "libx265";
    s.tenBit = true;
    s.extraArgs = { "-color_trc", "smpte2084", "-color_primaries", "bt2020", "-colorspace", "bt2020nc" };
    const auto file = kx::test::makeClip(s);
    ThumbnailAtlasBuilder b;
    b.mode = ThumbnailAtlasBuilder::Dense;
    auto r = b.build(file.string(), "hdr", nullptr, {}, 0, {}, {});
    ASSERT_TRUE(r.atlas);
    const QImage cell = cellOf(*r.atlas, 0);

    // FFmpeg's own decode of the same frame to non-linear BT.2020 RGB, then the mapping's formula.
    const auto c = kx::coverCropFor(320, 240, 80, 80);
    const std::string filter = "scale=" + std::to_string(c.scaledWidth) + ":" + std::to_string(c.scaledHeight)
        + ":flags=area:in_color_matrix=bt2020:in_range=tv:out_range=pc,crop=80:80:" + std::to_string(c.cropX)
        + ":0,format=bgra";
    int rc = -1;
    const std::string raw = kx::test::runProgram({ KX_FFMPEG, "-v", "error", "-i", file.string(), "-frames:v", "1",
                                                     "-vf", filter, "-f", "rawvideo", "-pix_fmt", "bgra", "-" },
        &rc);
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(raw.size(), std::size_t(80 * 80 * 4));
    double sumMapped = 0;
    double sumUnmapped = 0;
    int n = 0;
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 80; ++x) {
            const auto* p = reinterpret_cast<const std::uint8_t*>(raw.data()) + (y * 80 + x) * 4;
            const double r709 = 1.6605 * pqReference(p[2]) - 0.5876 * pqReference(p[1]) - 0.0728 * pqReference(p[0]);
            const double g709 = -0.1246 * pqReference(p[2]) + 1.1329 * pqReference(p[1]) - 0.0083 * pqReference(p[0]);
            const double b709 = -0.0182 * pqReference(p[2]) - 0.1006 * pqReference(p[1]) + 1.1187 * pqReference(p[0]);
            const QRgb got = cell.pixel(x, y);
            sumMapped += std::abs(qRed(got) - displayReference(r709)) + std::abs(qGreen(got) - displayReference(g709))
                + std::abs(qBlue(got) - displayReference(b709));
            sumUnmapped += std::abs(qRed(got) - p[2]) + std::abs(qGreen(got) - p[1]) + std::abs(qBlue(got) - p[0]);
            n += 3;
        }
    }
    EXPECT_LT(sumMapped / n, 4.0);
    EXPECT_GT(sumUnmapped / n, 10.0); // the cell is not the raw PQ code values
}

TEST(AtlasBuilder, CancelDuringDecodingReturnsNothing)
{
    const auto file = kx::test::makeClip(clip(25, 8.0, 25));
    ThumbnailAtlasBuilder b;
    b.mode = ThumbnailAtlasBuilder::Dense;
    std::atomic<bool> cancel { false };
    kx::test::TempDir dir;
    kx::test::LogCapture log;
    auto r = b.buildAndWrite(
        file.string(), "c", dir / "c.atlas", &cancel, [&](const QImage&) { cancel = true; }, 0, {}, {});
    EXPECT_FALSE(r.atlas);
    EXPECT_EQ(r.paddedSlots, 0);
    EXPECT_TRUE(log.contains("cancel observed for '" + file.string() + "' (hash=c) -- aborting before pack"));
    EXPECT_FALSE(log.contains("ThumbnailAtlasBuilder: build done"));
    EXPECT_FALSE(fs::exists(dir / "c.atlas"));
}

TEST(AtlasBuilder, BuildAndWriteStoresASidecarThatMapsBackEqual)
{
    const auto file = kx::test::makeClip(clip(25, 4.0, 25));
    kx::test::TempDir dir;
    ThumbnailAtlasBuilder b;
    auto r = b.buildAndWrite(file.string(), "w", dir / "thumbs" / "w.atlas", nullptr, {}, 0, {}, {});
    ASSERT_TRUE(r.atlas);
    auto mapped = ThumbnailAtlas::loadFromFile(dir / "thumbs" / "w.atlas");
    ASSERT_TRUE(mapped);
    EXPECT_EQ(mapped->image(), r.atlas->image());
    EXPECT_EQ(mapped->anchors(), r.atlas->anchors());
    EXPECT_EQ(mapped->flagsV2(), r.atlas->flagsV2());
}

TEST(AtlasBuilder, UnwritableSidecarFailsTheBuild)
{
    const auto file = kx::test::makeClip(clip(25, 2.0, 25));
    kx::test::TempDir dir;
    kx::test::writeFile(dir / "file", "x"); // a file where the folder should be
    kx::test::LogCapture log;
    auto r
        = ThumbnailAtlasBuilder {}.buildAndWrite(file.string(), "u", dir / "file" / "u.atlas", nullptr, {}, 0, {}, {});
    EXPECT_FALSE(r.atlas);
    EXPECT_TRUE(log.contains("ThumbnailAtlasBuilder::buildAndWrite: sidecar write failed for"));
}

TEST(AtlasBuilder, BadInputsGiveEmptyResults)
{
    kx::test::TempDir dir;
    kx::test::writeFile(dir / "garbage.mp4", std::string(4096, '\x42'));
    ClipSpec audioOnly;
    audioOnly.video = false;
    audioOnly.container = "m4a";
    audioOnly.durationSec = 1.0;
    const auto audio = kx::test::makeClip(audioOnly);
    kx::test::LogCapture log;
    ThumbnailAtlasBuilder b;
    EXPECT_FALSE(b.build("", "e", nullptr, {}, 0, {}, {}).atlas);
    EXPECT_TRUE(log.contains("empty assetPath (hash=e)"));
    EXPECT_FALSE(b.build((dir / "garbage.mp4").string(), "g", nullptr, {}, 0, {}, {}).atlas);
    EXPECT_FALSE(b.build((dir / "missing.mp4").string(), "m", nullptr, {}, 0, {}, {}).atlas);
    EXPECT_FALSE(b.build(audio.string(), "a", nullptr, {}, 0, {}, {}).atlas);
    EXPECT_EQ(log.count("ThumbnailAtlasBuilder::build: open failed"), 3);
    ThumbnailAtlasBuilder bad;
    bad.thumbWidth = 0;
    EXPECT_FALSE(bad.build(audio.string(), "x", nullptr, {}, 0, {}, {}).atlas);
    EXPECT_TRUE(log.contains("invalid options (thumb=0x80 anchorUs=1000000)"));
}

TEST(AtlasBuilder, DurationHintExtendsDenseCoverage)
{
    const auto file = kx::test::makeClip(clip(25, 2.0, 25));
    ThumbnailAtlasBuilder b;
    b.mode = ThumbnailAtlasBuilder::Dense;
    auto r = b.build(file.string(), "hint", nullptr, {}, 4000000, {}, {});
    ASSERT_TRUE(r.atlas);
    EXPECT_EQ(r.atlas->count(), 4u);
    // Slots past the end of the stream could not be decoded: painted black, counted as padded.
    EXPECT_GE(r.paddedSlots, 1);
    EXPECT_EQ(cellOf(*r.atlas, 3).pixel(40, 40), 0xff000000u);
}

} // namespace
