// In-memory and progressive atlases: argument checks, slot writes, bands, and the gap limit.
#include "AtlasTestSupport.h"

#include "core/atlas/AtlasGaps.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using kx::ThumbnailAtlas;

struct InMemoryCase {
    const char* name;
    std::uint32_t tw, th, cols, rows, count;
    std::size_t anchors;
    std::int64_t pixelDelta;
    std::int64_t anchorUs;
    bool ok;
};

class AtlasFromInMemory : public ::testing::TestWithParam<InMemoryCase> { };

TEST_P(AtlasFromInMemory, ChecksItsArguments)
{
    const auto& c = GetParam();
    const std::int64_t bytes = static_cast<std::int64_t>(c.tw) * c.th * c.cols * c.rows * 4 + c.pixelDelta;
    std::vector<std::int64_t> anchors(c.anchors, 0);
    kx::test::LogCapture log;
    auto atlas = ThumbnailAtlas::fromInMemory(c.tw, c.th, c.cols, c.rows, c.count, anchors,
        std::vector<std::uint8_t>(static_cast<std::size_t>(std::max<std::int64_t>(bytes, 0))), c.anchorUs, 0);
    EXPECT_EQ(static_cast<bool>(atlas), c.ok);
    if (atlas) {
        EXPECT_TRUE(atlas->isValid());
        EXPECT_FALSE(atlas->isMutable());
        EXPECT_EQ(atlas->layout(), 1u);
        EXPECT_EQ(atlas->version(), 4u);
        EXPECT_EQ(atlas->image().constBits(), atlas->pixels());
    } else {
        EXPECT_TRUE(log.contains("ThumbnailAtlas::fromInMemory:"));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AtlasFromInMemory,
    ::testing::Values(InMemoryCase { "Valid", 4, 4, 2, 2, 3, 3, 0, 1000000, true },
        InMemoryCase { "CountZeroNoAnchors", 4, 4, 2, 2, 0, 0, 0, 1000000, true },
        InMemoryCase { "CountFillsGrid", 4, 4, 2, 2, 4, 4, 0, 1000000, true },
        InMemoryCase { "CountAboveGrid", 4, 4, 2, 2, 5, 5, 0, 1000000, false },
        InMemoryCase { "AnchorsShort", 4, 4, 2, 2, 3, 2, 0, 1000000, false },
        InMemoryCase { "PixelsOneMore", 4, 4, 2, 2, 3, 3, 1, 1000000, false },
        InMemoryCase { "PixelsOneLess", 4, 4, 2, 2, 3, 3, -1, 1000000, false },
        InMemoryCase { "ZeroWidth", 0, 4, 2, 2, 0, 0, 0, 1000000, false },
        InMemoryCase { "AnchorUs999", 4, 4, 2, 2, 3, 3, 0, 999, false },
        InMemoryCase { "AnchorUs1000", 4, 4, 2, 2, 3, 3, 0, 1000, true },
        InMemoryCase { "AnchorUs60000000", 4, 4, 2, 2, 3, 3, 0, 60000000, true },
        InMemoryCase { "AnchorUs60000001", 4, 4, 2, 2, 3, 3, 0, 60000001, false }),
    [](const ::testing::TestParamInfo<InMemoryCase>& info) { return std::string(info.param.name); });

QImage solidCell(int w, int h, QRgb colour)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(colour);
    return img;
}

TEST(AtlasProgressive, StartsWithTheFillColourAndTakesCells)
{
    auto atlas = ThumbnailAtlas::allocateProgressive(
        8, 8, 3, 3, 7, std::vector<std::int64_t>(7, 0), 1000000, 0x11, kx::kAtlasOpaqueBlack);
    ASSERT_TRUE(atlas);
    EXPECT_TRUE(atlas->isMutable());
    EXPECT_FALSE(atlas->isComplete());
    EXPECT_EQ(atlas->bandRows(), 0u);
    EXPECT_EQ(atlas->image().pixel(23, 23), 0xff000000u);
    atlas->markSlotDirty(4, solidCell(8, 8, qRgb(10, 200, 30)));
    // Slot 4 of a 3-wide grid: column 1, row 1.
    EXPECT_EQ(atlas->image().pixel(8, 8), qRgb(10, 200, 30));
    EXPECT_EQ(atlas->image().pixel(15, 15), qRgb(10, 200, 30));
    EXPECT_EQ(atlas->image().pixel(7, 8), 0xff000000u);
    EXPECT_EQ(atlas->image().pixel(16, 8), 0xff000000u);
    EXPECT_EQ(atlas->dirtySlotCount(), 1u);
    // A cell in another format is converted first.
    QImage rgb(8, 8, QImage::Format_RGB888);
    rgb.fill(qRgb(1, 2, 3));
    atlas->markSlotDirty(0, rgb);
    EXPECT_EQ(atlas->image().pixel(0, 0), qRgb(1, 2, 3));
    EXPECT_EQ(atlas->dirtySlotCount(), 2u);
}

TEST(AtlasProgressive, RefusesWrongCells)
{
    auto atlas = ThumbnailAtlas::allocateProgressive(
        80, 80, 2, 2, 3, std::vector<std::int64_t>(3, 0), 1000000, 0, kx::kAtlasOpaqueBlack);
    ASSERT_TRUE(atlas);
    kx::test::LogCapture log;
    atlas->markSlotDirty(0, solidCell(79, 80, qRgb(255, 0, 0)));
    EXPECT_TRUE(log.contains("image size 79x80 != expected 80x80"));
    atlas->markSlotDirty(3, solidCell(80, 80, qRgb(255, 0, 0)));
    EXPECT_TRUE(log.contains("slot 3 out of range (count=3)"));
    EXPECT_EQ(atlas->dirtySlotCount(), 0u);
    EXPECT_EQ(atlas->image().pixel(0, 0), 0xff000000u);

    auto fixed = kx::test::makeAtlas(80, 80, 2, 2, 3);
    const QImage before = fixed->image().copy();
    fixed->markSlotDirty(0, solidCell(80, 80, qRgb(255, 0, 0)));
    fixed->markSlotSkipped(0);
    EXPECT_TRUE(log.contains("atlas is not mutable"));
    EXPECT_EQ(fixed->image(), before);
}

TEST(AtlasProgressive, ExactlySixteenMebibytesHasNoBands)
{
    // 64 x 64 cells in a 32 x 32 grid: 16777216 bytes.
    auto atlas = ThumbnailAtlas::allocateProgressive(
        64, 64, 32, 32, 1024, std::vector<std::int64_t>(1024, 0), 1000000, 0, kx::kAtlasOpaqueBlack);
    ASSERT_TRUE(atlas);
    EXPECT_EQ(atlas->bandRows(), 0u);
    EXPECT_EQ(atlas->bandCount(), 0u);
}

TEST(AtlasProgressive, LargerBuffersSplitIntoBandsThatSettleOnce)
{
    // 80 x 80 cells, 30 x 30 grid, 890 slots: 23 MiB. One grid row is 768000 bytes, so a band is
    // 10 rows; the 30 used rows make 3 bands, the last holding 10 rows with 20 slots missing.
    const std::uint32_t count = 890;
    auto atlas = ThumbnailAtlas::allocateProgressive(
        80, 80, 30, 30, count, std::vector<std::int64_t>(count, 0), 1000000, 0, kx::kAtlasOpaqueBlack);
    ASSERT_TRUE(atlas);
    EXPECT_EQ(atlas->bandRows(), 10u);
    ASSERT_EQ(atlas->bandCount(), 3u);
    EXPECT_EQ(atlas->bandRowCount(0), 10u);
    EXPECT_EQ(atlas->bandRowCount(2), 10u);
    EXPECT_EQ(atlas->bandRowCount(3), 0u);
    const QImage cell = solidCell(80, 80, qRgb(9, 9, 9));
    for (std::uint32_t s = 0; s < 299; ++s) {
        atlas->markSlotDirty(s, cell);
    }
    EXPECT_FALSE(atlas->isBandReady(0));
    atlas->markSlotDirty(0, cell); // a second write of a settled slot changes no counter
    EXPECT_FALSE(atlas->isBandReady(0));
    atlas->markSlotSkipped(299);
    EXPECT_TRUE(atlas->isBandReady(0));
    EXPECT_EQ(atlas->dirtySlotCount(), 0u); // bands do not track dirty slots

    // A band whose slots all failed still becomes ready.
    for (std::uint32_t s = 600; s < count; ++s) {
        atlas->markSlotSkipped(s);
    }
    EXPECT_TRUE(atlas->isBandReady(2));
    EXPECT_FALSE(atlas->isBandReady(1));
}

TEST(AtlasProgressive, ConcurrentWritersFillTheirOwnCells)
{
    const std::uint32_t count = 64;
    auto atlas = ThumbnailAtlas::allocateProgressive(
        16, 16, 8, 8, count, std::vector<std::int64_t>(count, 0), 1000000, 0, kx::kAtlasOpaqueBlack);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&atlas, t] {
            for (std::uint32_t s = static_cast<std::uint32_t>(t); s < 64; s += 4) {
                atlas->markSlotDirty(s, solidCell(16, 16, qRgb(static_cast<int>(s), 100, 200)));
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(atlas->dirtySlotCount(), count);
    for (std::uint32_t s = 0; s < count; ++s) {
        const int x = static_cast<int>(s % 8) * 16 + 5;
        const int y = static_cast<int>(s / 8) * 16 + 9;
        ASSERT_EQ(atlas->image().pixel(x, y), qRgb(static_cast<int>(s), 100, 200)) << s;
    }
}

TEST(AtlasReset, ReleasesEverything)
{
    auto atlas = kx::test::makeAtlas(4, 4, 2, 2, 3, 2000000, 0x17);
    atlas->reset();
    EXPECT_FALSE(atlas->isValid());
    EXPECT_TRUE(atlas->image().isNull());
    EXPECT_EQ(atlas->pixels(), nullptr);
    EXPECT_EQ(atlas->pixelBytes(), 0);
    EXPECT_TRUE(atlas->anchors().empty());
    EXPECT_EQ(atlas->flagsV2(), 0u);
    EXPECT_EQ(atlas->anchorUs(), 1000000);
}

struct GapCase {
    const char* name;
    std::vector<std::int64_t> anchors;
    std::int64_t durationUs;
    bool within;
};

class AtlasGaps : public ::testing::TestWithParam<GapCase> { };

TEST_P(AtlasGaps, FollowTheLimit)
{
    EXPECT_EQ(kx::atlasAnchorGapsWithinLimit(GetParam().anchors, GetParam().durationUs), GetParam().within);
}

std::vector<std::int64_t> every(std::int64_t step, std::int64_t end)
{
    std::vector<std::int64_t> v;
    for (std::int64_t t = 0; t < end; t += step) {
        v.push_back(t);
    }
    return v;
}

INSTANTIATE_TEST_SUITE_P(Cases, AtlasGaps,
    ::testing::Values(GapCase { "Empty", {}, 10000000, false }, GapCase { "ZeroDuration", { 0 }, 0, false },
        GapCase { "OneSecondSteps", every(1000000, 60000000), 60000000, true },
        GapCase { "TwoSecondStepsOverMinimumLimit", every(2000000, 60000000), 60000000, false },
        GapCase { "FirstAnchorLate", { 1500001, 2000000 }, 3000000, false },
        GapCase { "FirstAnchorAtLimit", { 1500000, 2000000 }, 3000000, true },
        GapCase { "TailTooLong", { 0, 1000000 }, 2500001, false },
        GapCase { "TwoHoursWithThirtySecondSteps", every(30000000, 7200000000), 7200000000, true },
        GapCase { "TwoHoursWithLongerSteps", every(30000001, 7200000000), 7200000000, false }),
    [](const ::testing::TestParamInfo<GapCase>& info) { return std::string(info.param.name); });

TEST(AtlasGapLimit, IsAFortiethOfTheDurationClamped)
{
    EXPECT_EQ(kx::atlasGapLimitUs(0), 1500000);
    EXPECT_EQ(kx::atlasGapLimitUs(60000000), 1500000);
    EXPECT_EQ(kx::atlasGapLimitUs(100000000), 2500000);
    EXPECT_EQ(kx::atlasGapLimitUs(7200000000), 30000000);
    EXPECT_EQ(kx::atlasGapLimitUs(-5), 1500000);
}

} // namespace
