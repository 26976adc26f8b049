// A file whose few frames claim an enormous duration: the atlas stays proportional to the frames.
#include "core/atlas/AtlasFrameBound.h"
#include "core/atlas/ThumbnailAtlasBuilder.h"

#include "support/MediaFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using kx::ThumbnailAtlasBuilder;

// 50 frames 64x64 whose timestamps step by 1000 s (about 14 hours claimed).
fs::path farApartFrames(const kx::test::TempDir& dir)
{
    const fs::path out = dir / "far-apart.mkv";
    int rc = -1;
    std::string err;
    kx::test::runProgram(
        { KX_FFMPEG, "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x64:rate=25", "-frames:v", "50", "-vf",
            "setpts=N*1000/TB", "-enc_time_base", "1/1", "-c:v", "libx264", "-g", "10", out.string() },
        &rc, &err);
    EXPECT_EQ(rc, 0) << err;
    return out;
}

TEST(AtlasFrameBound, FramesFarApartGetNoMoreSlotsThanFrames)
{
    kx::test::TempDir dir;
    const fs::path file = farApartFrames(dir);
    EXPECT_EQ(kx::atlas::countVideoFramesUpTo(file.string(), 1000), 50);
    EXPECT_FALSE(kx::atlas::countVideoFramesUpTo(file.string(), 49));

    for (const auto mode : { ThumbnailAtlasBuilder::Dense, ThumbnailAtlasBuilder::Sparse }) {
        SCOPED_TRACE(mode == ThumbnailAtlasBuilder::Dense ? "dense" : "sparse");
        ThumbnailAtlasBuilder b;
        b.mode = mode;
        const auto r = b.build(file.string(), "far", nullptr, {}, 0, {}, {});
        ASSERT_TRUE(r.atlas);
        // 65,535 slots (1.68 GB, minutes of decoding) before.
        EXPECT_LE(r.atlas->count(), 50u);
        EXPECT_GE(r.atlas->count(), 5u);
    }
}

using Step = std::pair<std::int64_t, std::int64_t>;

TEST(AtlasFrameBound, OrdinaryFilesKeepTheirStep)
{
    kx::test::ClipSpec spec;
    spec.width = 160;
    spec.height = 120;
    spec.fpsNum = 5;
    spec.durationSec = 8.0;
    spec.gop = 5;
    spec.audio = false;
    const fs::path file = kx::test::makeClip(spec);
    const auto bound = [&](const std::string& path, std::int64_t durationUs, std::int64_t anchorUs) {
        const auto b = kx::atlas::denseAnchorBoundForFrames(path, durationUs, anchorUs);
        return std::pair { b.stepUs, b.maxSlots };
    };
    // 40 frames for 8 planned slots: the step stays.
    EXPECT_EQ(bound(file.string(), 8000000, 1000000), (Step { 1000000, 0 }));
    // Asking for more slots than frames stretches the step to one slot per frame at most.
    EXPECT_EQ(bound(file.string(), 8000000, 100000), (Step { 200000, 40 }));
    EXPECT_EQ(bound("/no/such/file.mp4", 8000000, 100000), (Step { 100000, 0 }));
}

} // namespace
