// The program table: seventy rows in id order, the grouped reports and the colour uniforms.
#include "render/gpu/ProgramTable.h"
#include "core/media/VideoFrameYuv420.h"
#include "render/gpu/ColourDecode.h"
#include "render/gpu/GlHelpers.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(ProgramTable, SeventyRowsWithTheirGroups)
{
    const auto rows = kx::programTable();
    ASSERT_EQ(rows.size(), 70u);
    EXPECT_STREQ(rows[0].fragmentFile, "yuv420p.fs");
    EXPECT_STREQ(kx::programRow(kx::ProgramId::BlendMode).fragmentFile, "blend_mode.fs");
    EXPECT_EQ(kx::programRow(kx::ProgramId::BlendMode).report, kx::MissingReport::Error);
    std::map<int, int> groupSizes;
    int cached = 0;
    for (const auto& row : rows) {
        if (row.group)
            ++groupSizes[row.group];
        cached += row.cached ? 1 : 0;
        EXPECT_NE(row.message, nullptr);
    }
    EXPECT_EQ(groupSizes, (std::map<int, int> { { 1, 3 }, { 2, 3 }, { 3, 4 } }));
    EXPECT_EQ(cached, 35 + 10 + 7);
}

TEST(ColourUniforms, FromFrameCodes)
{
    kx::VideoFrameYuv420 f;
    EXPECT_EQ(kx::yuvColourUniforms(f).srcTransfer, 0);
    f.colorTrc = 16;
    EXPECT_EQ(kx::yuvColourUniforms(f).srcTransfer, 1);
    f.colorTrc = 18;
    f.colorPrimaries = 9;
    f.colorRange = 2;
    const auto u = kx::yuvColourUniforms(f);
    EXPECT_EQ(u.srcTransfer, 2);
    EXPECT_EQ(u.srcPrimaries, 1);
    EXPECT_EQ(u.srcRange, 1);
    EXPECT_FLOAT_EQ(u.masteringPeakNits, 10000.f);
    f.peakLuminanceNits = 1000.f;
    EXPECT_FLOAT_EQ(kx::yuvColourUniforms(f).masteringPeakNits, 1000.f);
}

TEST(FiltersBundle, BesideTheProgramWinsThenUpToThreeParents)
{
    kx::test::TempDir dir("kx-filters");
    const auto app = dir.path() / "a/b/c/d/bin";
    std::filesystem::create_directories(app);
    EXPECT_EQ(kx::findFiltersBundleDirFrom(app.string()), "");
    std::filesystem::create_directories(dir.path() / "a/resources/filters"); // four levels up: too far
    EXPECT_EQ(kx::findFiltersBundleDirFrom(app.string()), "");
    std::filesystem::create_directories(dir.path() / "a/b/resources/filters");
    EXPECT_EQ(kx::findFiltersBundleDirFrom(app.string()), (dir.path() / "a/b/resources/filters").string());
    std::filesystem::create_directories(app / "filters");
    EXPECT_EQ(kx::findFiltersBundleDirFrom(app.string()), (app / "filters").string());
}

} // namespace
