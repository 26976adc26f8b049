// The video-extension rule beside the still-image one.
#include "core/thumbnails/MediaPathRules.h"

#include <gtest/gtest.h>

namespace {

TEST(MediaPathRules, VideoPathsByExtension)
{
    struct Case {
        const char* path;
        bool video;
    };
    const Case cases[] = {
        { "/a/clip.mp4", true },
        { "C:\\Clips\\CLIP.MOV", true },
        { "loop.gif", true },
        { "x.M2TS", true },
        { "x.ts", true },
        { "x.mxf", true },
        { "photo.jpg", false },
        { "clip.mp4.png", false },
        { "notes.txt", false },
        { "mp4", false },
        { "", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(kx::isVideoPath(QString::fromUtf8(c.path)), c.video) << c.path;
}

} // namespace
