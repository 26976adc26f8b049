// Matte windows read back out of matte file names.

#include "core/cutout/CutoutMatteCache.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

TEST(CutoutMatteCache, ParsesTheWindowOutOfTheMatteName)
{
    struct Case {
        const char* path;
        bool ok;
        std::int64_t start;
        std::int64_t end;
    };
    const Case cases[] = {
        { "/cache/cutout/abc_12_34.mp4", true, 12, 34 },
        { "_12_34.mp4", true, 12, 34 }, // empty key: the source could not be read
        { "abc_-5_10.mp4", true, -5, 10 },
        { "da39a3ee5e6b4b0d3255bfef95601890afd80709_2500000_5500000.mp4", true, 2500000, 5500000 },
        { "a_b_c_7_8.mp4", true, 7, 8 },
        { "abc_34.mp4", false, 0, 0 },
        { "abc_12_.mp4", false, 0, 0 },
        { "abc_1x_34.mp4", false, 0, 0 },
        { "_34.mp4", false, 0, 0 },
        { "abc_12_34x.mp4", false, 0, 0 },
        { "abc__34.mp4", false, 0, 0 },
        { "abc_99999999999999999999_1.mp4", false, 0, 0 }, // out of range
        { "", false, 0, 0 },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.path);
        std::int64_t start = -77;
        std::int64_t end = -77;
        EXPECT_EQ(CutoutMatteCache::parseMatteWindow(k.path, &start, &end), k.ok);
        EXPECT_EQ(start, k.ok ? k.start : -77) << "outputs are written only on success";
        EXPECT_EQ(end, k.ok ? k.end : -77);
    }
}

} // namespace
} // namespace kx
