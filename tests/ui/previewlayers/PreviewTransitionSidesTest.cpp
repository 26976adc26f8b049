// The sides of a main-track transition in the preview item when one of them cannot be shown:
// the picture stays on the side that can, never a black frame and never a mix with black.
#include "../previewitem/PreviewItemHarness.h"

#include <QImage>

#include <fstream>

namespace kx::test {
namespace {

const Rgb kBlue { 0x30, 0x80, 0xc0 };

std::filesystem::path brokenFile(const std::filesystem::path& dir, const std::string& name, const std::string& head)
{
    const std::filesystem::path path = dir / name;
    std::ofstream(path, std::ios::binary) << head << " truncated";
    return path;
}

struct UndecodedCase {
    const char* name;
    bool photo; // the incoming side is a photo (else a video)
    std::int64_t atUs;
};

TEST_F(PreviewItemTest, AnUndecodedIncomingSideLeavesTheOutgoingPictureOnScreen)
{
    const auto blue = colourClip("0x3080c0", {}, 320, 240, 3.0);
    // Dissolve over [1.7 s, 2.3 s); a mix with a missing side would be darker than blue.
    const UndecodedCase cases[] = {
        { "video, before the cut", false, 1'976'000 },
        { "photo, before the cut", true, 1'976'000 },
    };
    for (const UndecodedCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        openProject([&](ProjectBuilder& b) {
            b.mainSlice(clipSlice("m0", blue, 0, 2 * kSecond));
            VideoSlice in;
            if (c.photo) {
                in = makePhotoSlice("m1", 2 * kSecond, 2 * kSecond);
                in.mediaInfo.imagePath = brokenFile(dir.path(), "in.png", "\x89PNG\r\n\x1a\n").string();
                in.mediaInfo.imageWidth = 320;
                in.mediaInfo.imageHeight = 240;
            } else {
                in = clipSlice("m1", brokenFile(dir.path(), "in.mp4", std::string("\0\0\0\x18" "ftypisom", 12)),
                    2 * kSecond, 2 * kSecond);
            }
            in.transition.type = static_cast<TransitionType>(3);
            in.transition.intervalUs = 600'000;
            b.mainSlice(in);
        });
        session->setPlayheadUs(c.atUs);
        session->rebuildCompositionSnapshot();
        spin();
        showItem();
        QImage img = grabUntil([](const QImage& i) { return near(pixel(i, 320, 240), kBlue, 3); });
        EXPECT_TRUE(near(pixel(img, 320, 240), kBlue, 3)) << str(pixel(img, 320, 240));
        // Later frames keep it (the late side never turns into black).
        for (int i = 0; i < 3; ++i) {
            img = grab();
            EXPECT_TRUE(near(pixel(img, 320, 240), kBlue, 3)) << i << " " << str(pixel(img, 320, 240));
        }
    }
}

} // namespace
} // namespace kx::test
