// From decoded frames to atlas cells: conversion, cover-and-crop, rotation, cell placement, the
// final packing pass, the parallel reader plan and budget, and the slot routine's callbacks.
#include "core/atlas/AtlasFrameConversion.h"
#include "core/atlas/AtlasSlotPacking.h"
#include "core/hdr/HdrToneMapping.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace kx::atlas;
using kx::VideoFrameYuv420;

// A flat I420 frame.
VideoFrameYuv420 flatFrame(int w, int h, std::uint8_t y, std::uint8_t u, std::uint8_t v)
{
    VideoFrameYuv420 f;
    f.width = w;
    f.height = h;
    f.layout = VideoFrameYuv420::Layout::I420;
    f.strideY = w;
    f.strideU = (w + 1) / 2;
    f.strideV = (w + 1) / 2;
    f.y.assign(static_cast<std::size_t>(w * h), y);
    f.u.assign(static_cast<std::size_t>(f.strideU * ((h + 1) / 2)), u);
    f.v.assign(static_cast<std::size_t>(f.strideV * ((h + 1) / 2)), v);
    return f;
}

TEST(AtlasCoverCrop, ScalesToCoverThenCutsTheCentre)
{
    const auto wide = kx::coverCropFor(1920, 1080, 80, 80);
    EXPECT_EQ(wide.scaledWidth, 142);
    EXPECT_EQ(wide.scaledHeight, 80);
    EXPECT_EQ(wide.cropX, 31);
    EXPECT_EQ(wide.cropY, 0);
    const auto tall = kx::coverCropFor(1080, 1920, 80, 80);
    EXPECT_EQ(tall.scaledWidth, 80);
    EXPECT_EQ(tall.scaledHeight, 142);
    EXPECT_EQ(tall.cropY, 31);
}

TEST(AtlasFrameConversion, FlatFramesGiveTheExpectedColour)
{
    // Limited-range BT.709 mid grey: Y 126 -> (126 - 16) x 255 / 219 = 128.
    const QImage grey = kx::yuvFrameToBgraImage(flatFrame(64, 36, 126, 128, 128), 16, 16);
    ASSERT_EQ(grey.size(), QSize(16, 16));
    EXPECT_EQ(grey.format(), QImage::Format_ARGB32_Premultiplied);
    const QRgb c = grey.pixel(7, 7);
    EXPECT_NEAR(qRed(c), 128, 2);
    EXPECT_NEAR(qGreen(c), 128, 2);
    EXPECT_NEAR(qBlue(c), 128, 2);
    EXPECT_EQ(qAlpha(c), 255);
    // Full range keeps Y as it is.
    VideoFrameYuv420 full = flatFrame(64, 36, 200, 128, 128);
    full.colorRange = 2;
    EXPECT_NEAR(qRed(kx::yuvFrameToBgraImage(full, 8, 8).pixel(3, 3)), 200, 2);
    // A red-ish chroma shows up in red, not in blue.
    const QRgb red = kx::yuvFrameToBgraImage(flatFrame(32, 32, 82, 90, 240), 8, 8).pixel(4, 4);
    EXPECT_GT(qRed(red), 200);
    EXPECT_LT(qBlue(red), 60);
}

TEST(AtlasFrameConversion, PqFramesAreToneMapped)
{
    VideoFrameYuv420 plain = flatFrame(32, 32, 150, 120, 140);
    plain.colorPrimaries = 9;
    VideoFrameYuv420 pq = plain;
    pq.colorTrc = kx::kTransferPq;
    VideoFrameYuv420 hlg = plain;
    hlg.colorTrc = kx::kTransferHlg;
    const QImage base = kx::yuvFrameToBgraImage(plain, 8, 8);
    QImage expectPq = base.copy();
    kx::toneMapHdrRow(expectPq.bits(), 64, 4, 2, 1, 0, kx::kTransferPq);
    QImage expectHlg = base.copy();
    kx::toneMapHdrRow(expectHlg.bits(), 64, 4, 2, 1, 0, kx::kTransferHlg);
    EXPECT_EQ(kx::yuvFrameToBgraImage(pq, 8, 8), expectPq);
    EXPECT_EQ(kx::yuvFrameToBgraImage(hlg, 8, 8), expectHlg);
    EXPECT_NE(expectPq, base);
}

TEST(AtlasFrameConversion, UnusableFramesGiveNullImages)
{
    EXPECT_TRUE(kx::yuvFrameToBgraImage(VideoFrameYuv420 {}, 8, 8).isNull());
    EXPECT_TRUE(kx::yuvFrameToBgraImage(flatFrame(16, 16, 1, 2, 3), 0, 8).isNull());
    VideoFrameYuv420 shortPlane = flatFrame(16, 16, 1, 2, 3);
    shortPlane.y.resize(100); // fewer bytes than 16 rows at stride 16
    EXPECT_TRUE(kx::yuvFrameToBgraImage(shortPlane, 8, 8).isNull());
    VideoFrameYuv420 p010 = flatFrame(16, 16, 1, 2, 3);
    p010.layout = VideoFrameYuv420::Layout::P010;
    kx::test::LogCapture log;
    EXPECT_TRUE(kx::yuvFrameToBgraImage(p010, 8, 8).isNull());
    EXPECT_TRUE(log.contains("P010 (10-bit) thumbnail source not supported"));
    kx::YuvFrameView empty;
    EXPECT_TRUE(kx::yuvFrameToBgraImage(empty, 8, 8).isNull());
}

TEST(AtlasFrameConversion, Nv12ViewsConvertLikeI420)
{
    const VideoFrameYuv420 i420 = flatFrame(16, 16, 90, 100, 160);
    std::vector<std::uint8_t> uv(16 * 8);
    for (std::size_t i = 0; i < uv.size(); i += 2) {
        uv[i] = 100;
        uv[i + 1] = 160;
    }
    kx::YuvFrameView view;
    view.width = 16;
    view.height = 16;
    view.nv12 = true;
    view.y = i420.y.data();
    view.u = uv.data();
    view.strideY = 16;
    view.strideU = 16;
    const QRgb a = kx::yuvFrameToBgraImage(view, 8, 8).pixel(4, 4);
    const QRgb b = kx::yuvFrameToBgraImage(i420, 8, 8).pixel(4, 4);
    EXPECT_NEAR(qRed(a), qRed(b), 1);
    EXPECT_NEAR(qGreen(a), qGreen(b), 1);
    EXPECT_NEAR(qBlue(a), qBlue(b), 1);
}

QImage corners(int w, int h)
{
    // Red top-left quadrant marker on black, to follow rotations.
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    for (int y = 0; y < h / 4; ++y) {
        for (int x = 0; x < w / 4; ++x) {
            img.setPixel(x, y, qRgb(255, 0, 0));
        }
    }
    return img;
}

TEST(AtlasRotation, TurnsClockwiseInQuarterSteps)
{
    const QImage src = corners(80, 80);
    EXPECT_EQ(rotateQuarterTurns(src, 0), src);
    EXPECT_EQ(rotateQuarterTurns(src, 4), src);
    const QImage one = rotateQuarterTurns(src, 1);
    EXPECT_EQ(qRed(one.pixel(75, 4)), 255); // top-left went to top-right
    EXPECT_EQ(qRed(one.pixel(4, 4)), 0);
    const QImage minusOne = rotateQuarterTurns(src, -1);
    EXPECT_EQ(minusOne, rotateQuarterTurns(src, 3));
    EXPECT_EQ(qRed(minusOne.pixel(4, 75)), 255); // top-left went to bottom-left
    EXPECT_EQ(rotateQuarterTurns(corners(160, 90), 1).size(), QSize(90, 160));
    EXPECT_TRUE(rotateQuarterTurns(QImage(), 1).isNull());
}

struct Buffer {
    std::vector<std::uint8_t> px;
    PackTarget target;
    Buffer(std::uint32_t cols, std::uint32_t rows, std::uint32_t tw, std::uint32_t th, int rotation = 0)
        : px(static_cast<std::size_t>(cols) * rows * tw * th * 4u, 0)
    {
        for (std::size_t i = 3; i < px.size(); i += 4) {
            px[i] = 0xff;
        }
        target = PackTarget { px.data(), cols, tw, th, rotation };
    }
    QRgb at(int x, int y) const
    {
        const std::size_t o = (static_cast<std::size_t>(y) * target.gridCols * target.thumbWidth + x) * 4u;
        return qRgba(px[o + 2], px[o + 1], px[o], px[o + 3]);
    }
};

TEST(AtlasBlit, WritesTheSlotCell)
{
    Buffer b(3, 2, 10, 6);
    QImage cell(10, 6, QImage::Format_ARGB32_Premultiplied);
    cell.fill(qRgb(1, 2, 3));
    ASSERT_TRUE(blitPreparedSlot(4, cell, b.target, "p")); // column 1, row 1
    EXPECT_EQ(b.at(10, 6), qRgb(1, 2, 3));
    EXPECT_EQ(b.at(19, 11), qRgb(1, 2, 3));
    EXPECT_EQ(b.at(9, 6), qRgb(0, 0, 0));
    EXPECT_EQ(b.at(20, 6), qRgb(0, 0, 0));
    EXPECT_EQ(b.at(10, 5), qRgb(0, 0, 0));
}

TEST(AtlasBlit, CoversAndCropsAnImageOfAnotherSize)
{
    Buffer b(1, 1, 16, 9);
    QImage tall(9, 16, QImage::Format_RGB32); // as a quarter turn of a 16 x 9 cell would give
    tall.fill(qRgb(0, 0, 255));
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 9; ++x) {
            tall.setPixel(x, y, qRgb(255, 0, 0)); // top rows are cut off by the centre crop
        }
    }
    ASSERT_TRUE(blitPreparedSlot(0, tall, b.target, "p"));
    EXPECT_EQ(b.at(8, 0), qRgb(0, 0, 255));
    EXPECT_EQ(b.at(8, 8), qRgb(0, 0, 255));
}

using Response = kx::MediaSourceReader::ThumbnailResponse;

Response okFrame(VideoFrameYuv420 f, std::int64_t pts)
{
    Response r;
    r.ok = true;
    r.rc = 0;
    r.ptsUs = pts;
    r.frame = std::move(f);
    return r;
}

TEST(AtlasPackRemaining, CountsFilledPacksOwnedFramesAndPadsTheRest)
{
    Buffer b(2, 2, 4, 4);
    // Pre-mark slot 0 as filled by the routine, with a recognisable colour left untouched.
    b.px[0] = 77;
    std::vector<Response> responses(3);
    responses[1] = okFrame(flatFrame(8, 8, 235, 128, 128), 0);
    Response failed;
    failed.ok = false;
    responses[2] = failed;
    b.px[(4 * 8 + 0) * 4 + 0] = 55; // slot 2 has garbage that padding must overwrite
    const PackSummary s = packRemainingSlots(responses, { 1, 0, 0 }, b.target, "p");
    EXPECT_EQ(s.ok, 2);
    EXPECT_EQ(s.padded, 1);
    EXPECT_FALSE(s.aborted);
    EXPECT_EQ(b.px[0], 77);
    const QRgb white = b.at(5, 1);
    EXPECT_GE(qRed(white), 250);
    EXPECT_GE(qGreen(white), 250);
    EXPECT_GE(qBlue(white), 250);
    EXPECT_EQ(b.at(0, 4), qRgba(0, 0, 0, 255));
}

TEST(AtlasPackRemaining, UnconvertibleFrameAbortsThePack)
{
    Buffer b(2, 1, 4, 4);
    VideoFrameYuv420 p010 = flatFrame(8, 8, 1, 2, 3);
    p010.layout = VideoFrameYuv420::Layout::P010;
    std::vector<Response> responses { okFrame(p010, 0), okFrame(flatFrame(8, 8, 1, 2, 3), 0) };
    kx::test::LogCapture log;
    const PackSummary s = packRemainingSlots(responses, { 0, 0 }, b.target, "clip.mov");
    EXPECT_TRUE(s.aborted);
    EXPECT_TRUE(log.contains("P010 (10-bit) thumbnail source not supported"));
    EXPECT_TRUE(log.contains("pixel conversion failed at slot 0 for 'clip.mov' -- aborting build"));
}

struct PlanCase {
    const char* name;
    int setting, width, height;
    std::size_t requests;
    int readers;
};

class AtlasReaderPlan : public ::testing::TestWithParam<PlanCase> { };

TEST_P(AtlasReaderPlan, DependsOnSizeAndWork)
{
    const auto& c = GetParam();
    EXPECT_EQ(plannedReaderCount(c.setting, c.width, c.height, c.requests, 68), c.readers);
}

INSTANTIATE_TEST_SUITE_P(Cases, AtlasReaderPlan,
    ::testing::Values(PlanCase { "HdManyRequests", 0, 1920, 1080, 500, 4 },
        PlanCase { "HdHundredRequests", 0, 1920, 1080, 100, 2 }, PlanCase { "UhdIsThree", 0, 3840, 2160, 500, 3 },
        PlanCase { "EightKIsOne", 0, 7680, 4320, 500, 1 }, PlanCase { "FewRequests", 0, 320, 240, 10, 1 },
        PlanCase { "SettingWins", 2, 7680, 4320, 500, 2 }, PlanCase { "NoRequests", 0, 320, 240, 0, 1 }),
    [](const ::testing::TestParamInfo<PlanCase>& info) { return std::string(info.param.name); });

TEST(AtlasReaderBudget, GrantsAtLeastOneAndReturnsEveryGrant)
{
    ASSERT_EQ(ReaderBudget::inUse(), 0);
    const int five = ReaderBudget::reserve(5);
    EXPECT_EQ(five, 5);
    {
        ReaderGrant g(4);
        EXPECT_EQ(g.count(), 1); // one left under the cap
        EXPECT_EQ(ReaderBudget::inUse(), 6);
        ReaderGrant h(4);
        EXPECT_EQ(h.count(), 1); // exhausted: still one, and the count goes above the cap
        EXPECT_EQ(ReaderBudget::inUse(), 7);
        ReaderGrant single(1); // a single reader takes nothing from the budget
        EXPECT_EQ(single.count(), 1);
        EXPECT_EQ(ReaderBudget::inUse(), 7);
    }
    EXPECT_EQ(ReaderBudget::inUse(), 5);
    ReaderBudget::release(five);
    EXPECT_EQ(ReaderBudget::inUse(), 0);
}

TEST(AtlasSlotRoutine, HeroFiresOnceAcrossConcurrentReaders)
{
    Buffer b(8, 8, 16, 16);
    SlotRoutine routine;
    routine.target = b.target;
    routine.path = "p";
    routine.filled.assign(64, 0);
    std::atomic<int> heroes { 0 };
    std::atomic<int> slotCount { 0 };
    routine.onHeroFrame = [&](const QImage& img) {
        EXPECT_EQ(img.size(), QSize(16, 16));
        ++heroes;
    };
    routine.onSlotReady = [&](std::uint32_t, const QImage&) { ++slotCount; };
    routine.progressive = kx::ThumbnailAtlas::allocateProgressive(
        16, 16, 8, 8, 64, std::vector<std::int64_t>(64, 0), 1000000, 0, kx::kAtlasOpaqueBlack);
    const VideoFrameYuv420 frame = flatFrame(32, 32, 180, 128, 128);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (std::uint64_t s = static_cast<std::uint64_t>(t); s < 64; s += 4) {
                routine(okFrame(frame, 0), s);
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(heroes.load(), 1);
    EXPECT_EQ(slotCount.load(), 64);
    EXPECT_FALSE(routine.abort.load());
    EXPECT_EQ(std::count(routine.filled.begin(), routine.filled.end(), 1), 64);
    EXPECT_EQ(routine.progressive->dirtySlotCount(), 64u);
    EXPECT_EQ(b.at(127, 127), routine.progressive->image().pixel(127, 127));
}

TEST(AtlasSlotRoutine, FailedDecodesStayBlackAndNoHeroFires)
{
    Buffer b(2, 2, 8, 8);
    SlotRoutine routine;
    routine.target = b.target;
    routine.filled.assign(4, 0);
    bool hero = false;
    routine.onHeroFrame = [&](const QImage&) { hero = true; };
    Response failed;
    failed.ok = false;
    failed.rc = -541478725;
    kx::test::LogCapture log;
    routine(failed, 2);
    Response okButEmpty;
    okButEmpty.ok = true;
    routine(okButEmpty, 3);
    EXPECT_FALSE(hero);
    EXPECT_EQ(routine.filled[2], 0);
    EXPECT_EQ(log.count("-- slot stays at placeholder colour"), 2);
}

TEST(AtlasSlotRoutine, CancelIgnoresFurtherResponses)
{
    Buffer b(1, 1, 8, 8);
    SlotRoutine routine;
    routine.target = b.target;
    routine.filled.assign(1, 0);
    std::atomic<bool> cancel { true };
    routine.cancel = &cancel;
    int slotCount = 0;
    routine.onSlotReady = [&](std::uint32_t, const QImage&) { ++slotCount; };
    routine(okFrame(flatFrame(8, 8, 200, 128, 128), 0), 0);
    EXPECT_EQ(slotCount, 0);
    EXPECT_EQ(routine.filled[0], 0);
}

} // namespace
