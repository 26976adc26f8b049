// A matte transition in the preview item with generated packs: the picture splits between the two
// sides as the matte frame says (white shows the outgoing side), and a pack whose frames cannot be
// decoded draws one side over the whole canvas by the fallback value (the outgoing side, or the
// incoming one from the middle on when the incoming side is drawn in front).
//
// The preview reads matte packs from the built-in asset folder beside the program, so the test
// writes its packs there for the length of the test.
#include "../previewitem/PreviewItemHarness.h"

#include <QCoreApplication>

#include <fstream>

namespace kx::test {
namespace {

const Rgb kBlue { 0x30, 0x80, 0xc0 };
const Rgb kGreen { 0x30, 0xc0, 0x50 };
constexpr int kFrames = 10;

// Writes a pack "<uuid>" below `root` whose frames are white on the left half and black on the
// right (made with lavfi), or undecodable files when `broken`.
void writePack(const std::filesystem::path& root, const std::string& uuid, bool rightInFront, bool broken)
{
    const std::filesystem::path folder = root / uuid;
    std::filesystem::create_directories(folder / "frames");
    std::ofstream(folder / "config.json") << R"({"uuid":")" << uuid << R"(","defaultLength":0.6,"rightInFront":)"
                                          << (rightInFront ? "true" : "false") << "}";
    if (broken) {
        for (int i = 1; i <= kFrames; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "%03d.jpg", i);
            std::ofstream(folder / "frames" / name, std::ios::binary) << "\xff\xd8\xff truncated";
        }
        return;
    }
    int rc = 0;
    std::string err;
    runProgram({ KX_FFMPEG, "-v", "error", "-y", "-f", "lavfi", "-i",
                   "color=c=white:s=320x180:r=25,drawbox=x=160:y=0:w=160:h=180:color=black:t=fill,format=gray",
                   "-frames:v", std::to_string(kFrames), "-q:v", "2", (folder / "frames" / "%03d.jpg").string() },
        &rc, &err);
    ASSERT_EQ(rc, 0) << err;
}

struct MatteCase {
    const char* name;
    const char* pack;
    std::int64_t atUs;
    Rgb left;
    Rgb right;
};

TEST_F(PreviewItemTest, AMatteTransitionSplitsAsItsMatteFrameSays)
{
    const std::filesystem::path root
        = std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / "builtinassets" / "TransitionMatte";
    const std::filesystem::path packs = root.parent_path();
    const bool ownFolder = !std::filesystem::exists(packs);
    writePack(root, "kx-test-split", false, false);
    writePack(root, "kx-test-broken", false, true);
    writePack(root, "kx-test-broken-front", true, true);

    const auto blue = colourClip("0x3080c0", {}, 320, 240, 3.0);
    const auto green = colourClip("0x30c050", {}, 320, 240, 3.0);
    // Window [1.7 s, 2.3 s); the base picture is the incoming clip from 2 s on.
    const MatteCase cases[] = {
        { "split before the cut", "kx-test-split", 1'900'000, kBlue, kGreen },
        { "split after the cut", "kx-test-split", 2'100'000, kBlue, kGreen },
        { "undecodable frames", "kx-test-broken", 2'100'000, kBlue, kBlue },
        { "undecodable frames, incoming in front, first half", "kx-test-broken-front", 1'800'000, kBlue, kBlue },
        { "undecodable frames, incoming in front, second half", "kx-test-broken-front", 2'250'000, kGreen, kGreen },
    };
    for (const MatteCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        openProject([&](ProjectBuilder& b) {
            b.mainSlice(clipSlice("m0", blue, 0, 2 * kSecond));
            VideoSlice in = clipSlice("m1", green, 2 * kSecond, 2 * kSecond);
            in.transition.type = TransitionType::Matte;
            in.transition.intervalUs = 600'000;
            in.transition.scriptUUID = c.pack;
            b.mainSlice(in);
        });
        session->setPlayheadUs(c.atUs);
        session->rebuildCompositionSnapshot();
        spin();
        showItem();
        const auto ready = [&](const QImage& i) {
            return near(pixel(i, 160, 240), c.left, 4) && near(pixel(i, 480, 240), c.right, 4);
        };
        const QImage img = grabUntil(ready);
        EXPECT_TRUE(near(pixel(img, 160, 240), c.left, 4)) << str(pixel(img, 160, 240)) << " want " << str(c.left);
        EXPECT_TRUE(near(pixel(img, 480, 240), c.right, 4)) << str(pixel(img, 480, 240)) << " want " << str(c.right);
    }
    std::error_code ec;
    std::filesystem::remove_all(ownFolder ? packs : root, ec);
}

} // namespace
} // namespace kx::test
