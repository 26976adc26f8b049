// The sides of a main-track transition in the preview item: a side that cannot be shown leaves the
// picture on the side that can (never a black frame, never a mix with black), and each side is
// drawn with its own crop.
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

// A dissolve halfway from a red | blue clip cropped to its red half to a green clip: each side
// keeps its own crop, so the whole canvas is the mean of red and green (the uncropped blue half
// would show on the right if the sides were mixed from their raw frames).
TEST_F(PreviewItemTest, TransitionSidesKeepTheirOwnCrop)
{
    const Rgb red { 0xd0, 0x30, 0x30 };
    const Rgb green { 0x30, 0xc0, 0x50 };
    const Rgb mean { (red.r + green.r) / 2, (red.g + green.g) / 2, (red.b + green.b) / 2 };
    const auto halves = colourClip("0xd03030", "0x3080c0", 320, 240, 3.0);
    const auto greenClip = colourClip("0x30c050", {}, 320, 240, 3.0);
    openProject([&](ProjectBuilder& b) {
        VideoSlice out = clipSlice("m0", halves, 0, 2 * kSecond);
        out.mCropRectF.left = 0.0;
        out.mCropRectF.right = 0.5;
        b.mainSlice(out);
        VideoSlice in = clipSlice("m1", greenClip, 2 * kSecond, 2 * kSecond);
        in.transition.type = static_cast<TransitionType>(3);
        in.transition.intervalUs = 600'000;
        b.mainSlice(in);
    });
    session->setPlayheadUs(1'700'000 + 276'000); // eased progress 0.5
    session->rebuildCompositionSnapshot();
    spin();
    showItem();
    const auto ready = [&](const QImage& i) {
        return near(pixel(i, 160, 240), mean, 4) && near(pixel(i, 480, 240), mean, 4);
    };
    const QImage img = grabUntil(ready);
    for (const int x : { 160, 480 })
        EXPECT_TRUE(near(pixel(img, x, 240), mean, 4)) << x << " " << str(pixel(img, x, 240)) << " want " << str(mean);
}

} // namespace
} // namespace kx::test
