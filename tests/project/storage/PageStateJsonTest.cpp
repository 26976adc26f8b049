// The step document: page scalars, canvas minimum, legacy photo lanes, mobile keys, full round trip.
#include "FullPageFixture.h"
#include "support/LogCapture.h"

#include "project/storage/Serialization.h"
#include "utils/json/ProjectPaths.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

using Json = nlohmann::json;

PageState readPage(const Json& j)
{
    PageState p;
    from_json(j, p);
    return p;
}

struct CanvasCase {
    const char* name;
    int w, h;
    int expectW, expectH;
    bool logged;
};

class CanvasMinimum : public ::testing::TestWithParam<CanvasCase> { };

TEST_P(CanvasMinimum, ScalesTheShortSideUpToAnEvenSize)
{
    const CanvasCase& c = GetParam();
    test::LogCapture log;
    const PageState p = readPage(Json { { "renderRatioWidth", c.w }, { "renderRatioHeight", c.h } });
    EXPECT_EQ(p.renderRatioWidth, c.expectW);
    EXPECT_EQ(p.renderRatioHeight, c.expectH);
    EXPECT_EQ(log.contains("Serialization: canvas"), c.logged);
    if (c.logged) {
        const std::string expected = "Serialization: canvas " + std::to_string(c.w) + "x" + std::to_string(c.h)
            + " below min 480px; scaled to " + std::to_string(c.expectW) + "x" + std::to_string(c.expectH);
        EXPECT_TRUE(log.contains(expected)) << expected;
    }
}

const CanvasCase kCanvasCases[] = {
    { "landscape_300x200", 300, 200, 720, 480, true },
    { "square_100", 100, 100, 480, 480, true },
    { "rounded_up_to_even", 333, 250, 640, 480, true },
    { "tall_479x2000", 479, 2000, 480, 2004, true },
    { "portrait_hd_kept", 1080, 1920, 1080, 1920, false },
    { "exact_minimum_kept", 480, 480, 480, 480, false },
    { "zero_width_kept", 0, 1080, 0, 1080, false },
    { "sliver_does_not_overflow", 2147483647, 1, 2147483646, 480, true },
};

INSTANTIATE_TEST_SUITE_P(Sizes, CanvasMinimum, ::testing::ValuesIn(kCanvasCases),
    [](const ::testing::TestParamInfo<CanvasCase>& info) { return std::string(info.param.name); });

TEST(PageStateJson, AbsentKeysGiveTheDocumentDefaults)
{
    const PageState p = readPage(Json::object());
    EXPECT_EQ(p.renderRatioWidth, 1920);
    EXPECT_EQ(p.renderRatioHeight, 1080);
    EXPECT_EQ(PageState {}.renderRatioWidth, 1080);
    EXPECT_EQ(p.version, 1);
    EXPECT_EQ(p.mFrameType, 2000);
    EXPECT_EQ(readPage(Json::array()).renderRatioWidth, 1920);
    EXPECT_EQ(readPage(Json { { "headTransition", nullptr } }).headTransition, TransitionModel {});
}

TEST(PageStateJson, ConditionalKeysAndMobileForms)
{
    PageState p;
    p.playbackSizeW = 1280;
    Json j = p;
    EXPECT_FALSE(j.contains("playbackSizeW"));
    EXPECT_FALSE(j.contains("playbackSize"));
    EXPECT_FALSE(j.contains("dpr"));
    EXPECT_FALSE(j.contains("DPR"));
    EXPECT_EQ(readPage(Json { { "playbackSizeW", 1280 }, { "playbackSizeH", 0 } }).playbackSizeW, 1280);
    p.dpr = 2.0;
    j = p;
    EXPECT_EQ(j.at("dpr"), 2.0);
    EXPECT_EQ(j.at("DPR"), 2.0);
    EXPECT_EQ(readPage(Json { { "DPR", 2.0 } }).dpr, 1.0);
    for (const char* key :
        { "muteMainTracks", "coverModel", "mVideoSlices", "mStickerItems", "mMusicItems", "mSubtitleItems" })
        EXPECT_TRUE(j.contains(key)) << key;
    EXPECT_FALSE(j.contains("photoTracks"));
}

TEST(PageStateJson, TypeErrors)
{
    const auto fails = [](const Json& j, const std::string& message) {
        try {
            readPage(j);
            return false;
        } catch (const Json::type_error& e) {
            return std::string(e.what()).find(message) != std::string::npos;
        }
    };
    EXPECT_TRUE(fails(Json { { "audioTracks", Json::object() } }, "type must be array, but is object"));
    EXPECT_TRUE(fails(Json { { "mDurationMs", true } }, "type must be number, but is boolean"));
    EXPECT_TRUE(fails(Json { { "videoTracks", { { { "items", 3 } } } } }, "type must be array, but is number"));
    EXPECT_EQ(readPage(Json { { "mCursorSection", true } }).mCursorSection, 1);
    const PageState p = readPage(Json { { "videoTracks", { 5, { { "uuid", "v" } } } } });
    ASSERT_EQ(p.videoTracks.size(), 2u);
    EXPECT_EQ(p.videoTracks[0], VideoTrack {});
}

Json slice(const std::string& uuid)
{
    return Json { { "uuid", uuid } };
}

TEST(PageStateJson, LegacyPhotoLanesAreMerged)
{
    test::LogCapture log;
    const PageState none = readPage(Json { { "photoTracks", Json::array() } });
    EXPECT_TRUE(none.videoTracks.empty());
    EXPECT_FALSE(log.contains("photoTracks"));

    const Json doc = { { "videoTracks", { { { "uuid", "main" }, { "items", { slice("m1") } } } } },
        { "photoTracks", { { { "uuid", "p0" }, { "zOrder", 3 }, { "items", { slice("a"), slice("b") } } } } } };
    const PageState p = readPage(doc);
    ASSERT_EQ(p.videoTracks.size(), 2u);
    EXPECT_EQ(p.videoTracks[1].uuid, "p0");
    EXPECT_EQ(p.videoTracks[1].zOrder, 3);
    ASSERT_EQ(p.videoTracks[1].items.size(), 2u);
    EXPECT_EQ(p.videoTracks[1].items[1].uuid, "b");
    EXPECT_TRUE(
        log.contains("Serialization: merged 2 legacy photoTracks item(s) into videoTracks (now 2 video lane(s))"));

    const Json later
        = { { "videoTracks", { { { "uuid", "main" } }, { { "uuid", "ov" }, { "items", { slice("o1") } } } } },
              { "photoTracks",
                  { Json::object(), { { "uuid", "ov" }, { "items", { slice("x") } } },
                      { { "uuid", "" }, { "locked", true }, { "items", { slice("y") } } } } } };
    const PageState q = readPage(later);
    ASSERT_EQ(q.videoTracks.size(), 3u);
    EXPECT_EQ(q.videoTracks[1].items.back().uuid, "x");
    EXPECT_TRUE(q.videoTracks[2].locked);
    EXPECT_EQ(q.videoTracks[2].items[0].uuid, "y");

    // Without a main lane the photo slices still never land on the main track.
    const PageState noMain = readPage(Json { { "photoTracks", { { { "items", { slice("z") } } } } } });
    ASSERT_EQ(noMain.videoTracks.size(), 2u);
    EXPECT_TRUE(noMain.videoTracks[0].items.empty());
    EXPECT_EQ(noMain.videoTracks[1].items[0].uuid, "z");
    EXPECT_FALSE(Json(q).contains("photoTracks"));
}

TEST(PageStateJson, FullPageRoundTripIsExactAndStable)
{
    const std::string base = "/home/user/KX/Projects/1700000000000";
    ScopedPathBaseDir scope(base);
    const PageState page = test::makeFullPage(base);
    const std::string first = Json(page).dump(2, ' ', false);
    const PageState back = readPage(Json::parse(first));
    EXPECT_EQ(back, page);
    const std::string second = Json(back).dump(2, ' ', false);
    EXPECT_EQ(first, second);
    // Paths below the project are stored relative to it, others absolute.
    EXPECT_NE(first.find("\"kxTargetDirectory:///Asset/clip0.mp4\""), std::string::npos);
    EXPECT_NE(first.find("\"/outside/preview.png\""), std::string::npos);
    EXPECT_EQ(first.find(base + "/Asset"), std::string::npos);
    // UTF-8 is written as is.
    EXPECT_NE(first.find("L\xC3\xAEne two \xE2\x9C\x93"), std::string::npos);
}

TEST(PageStateJson, WithoutABaseDirectoryPathsStayAbsolute)
{
    const std::string base = "/p";
    const PageState page = test::makeFullPage(base);
    const std::string text = Json(page).dump();
    EXPECT_EQ(text.find("kxTargetDirectory"), std::string::npos);
    EXPECT_EQ(readPage(Json::parse(text)), page);
}

} // namespace
} // namespace kx
