#include "TitleTestSupport.h"

#include "render/titles/TitleTemplateCompositor.h"
#include "support/LogCapture.h"

#include <QImageReader>

#include <cstring>

namespace kx {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A 1x1 red GIF.
const unsigned char kGif[] = { 'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0, 0, 0, 0, 0, ',', 0, 0, 0,
    0, 1, 0, 1, 0, 0, 2, 2, 'D', 1, 0, ';' };

class TitleCompositorTest : public test::TitleTest {
protected:
    void SetUp() override
    {
        test::TitleTest::SetUp();
        if (!haveFonts())
            GTEST_SKIP() << "fonts-dejavu-core is not installed";
        m_downloads = temp() / "downloads";
        fs::create_directories(m_downloads);
        tpl::setDownloadedTitleTemplateDir(m_downloads);
    }

    // A downloaded template `md5` with `meta`; the payload gets DejaVu Sans, a PNG and a GIF.
    fs::path addTemplate(const std::string& md5, const json& meta)
    {
        const fs::path dir = test::writePayload(m_downloads / md5 / "payload", meta);
        test::copyDejaVu(dir / "fonts");
        test::writePng(dir / "plate.png", 8, 8, qRgb(0, 0, 255));
        test::writeFile(dir / "spin.gif", std::string(reinterpret_cast<const char*>(kGif), sizeof(kGif)));
        return dir;
    }

    static json field(int id, const std::string& text, double size = 20)
    {
        return { { "id", id }, { "text", text }, { "fontPointSize", size },
            { "fontFilePath", "fonts/DejaVuSans.ttf" } };
    }

    // Two fields stacked vertically over a plate image.
    static json stillMeta()
    {
        return { { "titles", { field(1, "Hello"), field(2, "World") } },
            { "images", { { { "id", 5 }, { "path", "plate.png" } } } },
            { "stacks", { { { "id", 10 }, { "axis", 2 } }, { { "id", 11 }, { "axis", 1 }, { "spacing", 4 } } } },
            { "layout",
                { { "id", 10 },
                    { "elements",
                        { { { "id", 5 }, { "width", 200 }, { "height", 80 } },
                            { { "id", 11 }, { "elements", { { { "id", 1 } }, { { "id", 2 } } } } } } } } } };
    }

    // Three animated fields (keyframes, typing, KTV) and an animated GIF.
    static json animatedMeta()
    {
        json keyed = field(1, "Fade");
        keyed["keyframeAnimation"] = { { "in",
            { { "keyframes",
                { { "keyframeArray",
                    { { { "timeOffsetUs", 0 }, { "alpha", 0 } }, { { "timeOffsetUs", 500000 } } } } } } } } };
        json typed = field(2, "Typing");
        typed["effectId"] = 1;
        json karaoke = field(3, "Karaoke");
        karaoke["effectId"] = 2;
        return { { "titles", { keyed, typed, karaoke } }, { "images", { { { "id", 6 }, { "path", "spin.gif" } } } },
            { "effectCenter",
                { { "typings", { { { "id", 1 }, { "length", 1 } } } }, { "KTVs", { { { "id", 2 } } } } } },
            { "stacks", { { { "id", 10 }, { "axis", 1 } } } },
            { "layout",
                { { "id", 10 },
                    { "elements",
                        { { { "id", 6 }, { "width", 20 }, { "height", 20 } }, { { "id", 1 } }, { { "id", 2 } },
                            { { "id", 3 } } } } } } };
    }

    tpl::TitleFrameProvider countingProvider(int& calls)
    {
        return [&calls](const fs::path& path, std::int64_t, bool) {
            ++calls;
            QImageReader reader(QString::fromStdString(path.string()));
            return reader.read();
        };
    }

    static std::vector<std::uint8_t> bytes(const tpl::ComposedTitle& c)
    {
        return { c.pixels, c.pixels + std::size_t(c.width) * c.height * 4 };
    }

    fs::path m_downloads;
};

TEST_F(TitleCompositorTest, StillTemplateHasOneRecordForAllTimes)
{
    addTemplate("still", stillMeta());
    tpl::TitleTemplateCompositor compositor(8);
    const tpl::ComposedTitle* a = compositor.compose("still", 750, 1334, 0, {}, {}, "");
    ASSERT_TRUE(a);
    EXPECT_EQ(compositor.compose("still", 750, 10, 5000000, {}, {}, ""), a); // height and time ignored
    EXPECT_EQ(compositor.cachedCompositions(), 1u);
    // 200 x 80 design units at 750 / 375 = 2.
    EXPECT_EQ(a->contentWidth, 400);
    EXPECT_EQ(a->contentHeight, 160);
    EXPECT_EQ(a->width, a->contentWidth + 2 * a->padX);
    EXPECT_EQ(a->height, a->contentHeight + 2 * a->padY);
    ASSERT_EQ(a->fieldRects.size(), 2u);
    EXPECT_EQ(a->fieldRects[0].titleIndex, 0);
    EXPECT_EQ(a->fieldRects[1].titleIndex, 1);
    EXPECT_LT(a->fieldRects[0].y + a->fieldRects[0].height, a->fieldRects[1].y + 1e-9);
    // Blue plate at a corner, white text ink inside the first field's rectangle.
    const std::uint8_t* corner = a->pixels + (std::size_t(a->padY + 2) * a->width + a->padX + 2) * 4;
    EXPECT_EQ(corner[2], 255);
    EXPECT_EQ(corner[3], 255);
    const tpl::TitleFieldRect& r = a->fieldRects[0];
    int white = 0;
    for (int y = int(r.y); y < int(r.y + r.height); ++y) {
        for (int x = int(r.x); x < int(r.x + r.width); ++x) {
            const std::uint8_t* p = a->pixels + (std::size_t(y + a->padY) * a->width + x + a->padX) * 4;
            white += p[0] == 255 && p[1] == 255 && p[2] == 255;
        }
    }
    EXPECT_GT(white, 20);
}

TEST_F(TitleCompositorTest, AnimatedTemplatesAreCachedPerBucket)
{
    addTemplate("anim", animatedMeta());
    tpl::TitleTemplateCompositor compositor(64);
    int calls = 0;
    const auto provider = countingProvider(calls);
    const tpl::ComposedTitle* first = compositor.compose("anim", 375, 0, 0, provider, {}, "");
    ASSERT_TRUE(first);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(compositor.compose("anim", 375, 0, 30000, provider, {}, ""), first);
    EXPECT_EQ(compositor.compose("anim", 375, 0, -40000, provider, {}, ""), first); // negative: bucket 0
    EXPECT_EQ(calls, 1);
    const tpl::ComposedTitle* next = compositor.compose("anim", 375, 0, 33333, provider, {}, "");
    ASSERT_TRUE(next);
    EXPECT_NE(next, first);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(compositor.cachedCompositions(), 2u);

    // The typing field is invisible at 0 and fully typed at 2 s.
    const tpl::ComposedTitle* late = compositor.compose("anim", 375, 0, 2000000, provider, {}, "");
    ASSERT_TRUE(late);
    const auto inkIn = [](const tpl::ComposedTitle& c, const tpl::TitleFieldRect& r) {
        int ink = 0;
        for (int y = int(r.y); y < int(r.y + r.height); ++y)
            for (int x = int(r.x); x < int(r.x + r.width); ++x)
                ink += c.pixels[(std::size_t(y + c.padY) * c.width + x + c.padX) * 4 + 3] > 0;
        return ink;
    };
    const tpl::ComposedTitle* zero = compositor.compose("anim", 375, 0, 0, provider, {}, "");
    EXPECT_EQ(inkIn(*zero, zero->fieldRects[1]), 0);
    EXPECT_EQ(inkIn(*zero, zero->fieldRects[0]), 0); // alpha 0 at the first keyframe
    EXPECT_GT(inkIn(*late, late->fieldRects[1]), 10);
    EXPECT_GT(inkIn(*late, late->fieldRects[0]), 10);
}

TEST_F(TitleCompositorTest, TextOverrides)
{
    addTemplate("still", stillMeta());
    tpl::TitleTemplateCompositor compositor(64);
    const auto own = bytes(*compositor.compose("still", 375, 0, 0, {}, {}, ""));
    const tpl::ComposedTitle* emptyOverride = compositor.compose("still", 375, 0, 0, {}, { "", "" }, "");
    EXPECT_EQ(bytes(*emptyOverride), own); // an empty override keeps the field's text
    const tpl::ComposedTitle* extra = compositor.compose("still", 375, 0, 0, {}, { "", "", "beyond" }, "");
    EXPECT_NE(extra, emptyOverride);
    EXPECT_EQ(bytes(*extra), own);
    const tpl::ComposedTitle* changed = compositor.compose("still", 375, 0, 0, {}, { "Goodbye there" }, "");
    EXPECT_NE(bytes(*changed), own);
    EXPECT_EQ(compositor.cachedCompositions(), 4u);
    EXPECT_EQ(compositor.cachedSpecs(), 1u);
}

TEST_F(TitleCompositorTest, LeastRecentlyUsedEviction)
{
    json a = stillMeta();
    a["images"][0]["path"] = "spin.gif"; // the provider counts paintings
    addTemplate("a", a);
    addTemplate("b", a);
    int calls = 0;
    const auto provider = countingProvider(calls);
    {
        tpl::TitleTemplateCompositor one(1);
        one.compose("a", 375, 0, 0, provider, {}, "");
        one.compose("b", 375, 0, 0, provider, {}, "");
        one.compose("a", 375, 0, 0, provider, {}, "");
        EXPECT_EQ(calls, 3);
        EXPECT_EQ(one.cachedCompositions(), 1u);
    }
    calls = 0;
    tpl::TitleTemplateCompositor two(2);
    two.compose("a", 375, 0, 0, provider, {}, "");
    two.compose("b", 375, 0, 0, provider, {}, "");
    two.compose("a", 375, 0, 0, provider, {}, ""); // hit, A becomes the most recent
    EXPECT_EQ(calls, 2);
    two.compose("c-missing", 375, 0, 0, provider, {}, "");
    two.compose("a", 750, 0, 0, provider, {}, ""); // evicts B
    two.compose("a", 375, 0, 0, provider, {}, "");
    EXPECT_EQ(calls, 3);
    two.compose("b", 375, 0, 0, provider, {}, "");
    EXPECT_EQ(calls, 4);
}

TEST_F(TitleCompositorTest, FailuresAreReportedAndNotCached)
{
    addTemplate("still", stillMeta());
    tpl::TitleTemplateCompositor compositor(4);
    test::LogCapture log;
    EXPECT_FALSE(compositor.compose("still", 0, 100, 0, {}, {}, ""));
    EXPECT_FALSE(compositor.compose("still", -5, 100, 0, {}, {}, ""));
    EXPECT_EQ(log.count(spdlog::level::err, "TitleTemplateCompositor: invalid canvasW="), 2);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(compositor.compose("nowhere", 375, 0, i * 40000, {}, {}, ""));
    // One line per template, not one per frame.
    EXPECT_EQ(log.count(spdlog::level::err, "TitleTemplateCompositor: no payload dir for md5 'nowhere'"), 1);
    EXPECT_EQ(log.count(spdlog::level::err, "md5 'nowhere' not found"), 1);
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(compositor.compose("still", 375, 0, 0, {}, {}, "{ broken"));
    EXPECT_EQ(log.count(spdlog::level::err, "TitleTemplateCompositor: failed to parse spec for md5 'still'"), 2);
    EXPECT_EQ(compositor.cachedCompositions(), 0u);
    EXPECT_EQ(compositor.cachedSpecs(), 0u);

    // The template appears later: found without restarting.
    addTemplate("nowhere", stillMeta());
    EXPECT_TRUE(compositor.compose("nowhere", 375, 0, 0, {}, {}, ""));
}

TEST_F(TitleCompositorTest, EditedJsonReplacesTheMetaAndInvalidateRereads)
{
    const fs::path dir = addTemplate("still", stillMeta());
    tpl::TitleTemplateCompositor compositor(4);
    json edited = stillMeta();
    edited["titles"][0]["text"] = "Edited text that is longer";
    const tpl::ComposedTitle* base = compositor.compose("still", 375, 0, 0, {}, {}, "");
    ASSERT_TRUE(base);
    const auto baseRects = base->fieldRects;
    const tpl::ComposedTitle* e = compositor.compose("still", 375, 0, 0, {}, {}, edited.dump());
    ASSERT_TRUE(e);
    EXPECT_GT(e->fieldRects[0].width, baseRects[0].width);
    EXPECT_EQ(compositor.cachedSpecs(), 2u);

    // The package changes on disk: seen only after invalidateFonts.
    json changed = stillMeta();
    changed["titles"][0]["text"] = "H";
    test::writePayload(dir, changed);
    EXPECT_EQ(compositor.compose("still", 375, 0, 0, {}, {}, "")->fieldRects[0].width, baseRects[0].width);
    compositor.invalidateFonts();
    EXPECT_EQ(compositor.cachedCompositions(), 0u);
    EXPECT_EQ(compositor.cachedSpecs(), 0u);
    EXPECT_LT(compositor.compose("still", 375, 0, 0, {}, {}, "")->fieldRects[0].width, baseRects[0].width);
}

TEST_F(TitleCompositorTest, FieldRectsSkipTitlesOutsideTheLayout)
{
    json meta = stillMeta();
    meta["titles"].push_back(field(3, "Third"));
    meta["layout"]["elements"][1]["elements"] = { { { "id", 1 } }, { { "id", 3 } } };
    addTemplate("rects", meta);
    tpl::TitleTemplateCompositor compositor(1);
    const auto rects = compositor.titleFieldRects("rects", "", 375, 0, {});
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0].titleIndex, 0);
    EXPECT_EQ(rects[1].titleIndex, 2);
    EXPECT_TRUE(compositor.titleFieldRects("missing", "", 375, 0, {}).empty());
}

TEST_F(TitleCompositorTest, EmptyLayoutBubbleRiseAndMargins)
{
    addTemplate("empty", json { { "titles", { field(1, "x") } }, { "layout", { { "id", 42 } } } });
    json bubbly = { { "titles", { field(1, "Up"), field(2, "Down") } },
        { "effectCenter",
            { { "bubblings",
                { { { "id", 1 }, { "distanceMultiple", 0.5 } }, { { "id", 2 }, { "distanceMultiple", 0.25 } } } } } },
        { "layout", { { "id", 5 }, { "width", 100 }, { "height", 100 } } },
        { "images", { { { "id", 5 }, { "path", "plate.png" } } } } };
    bubbly["titles"][0]["effectId"] = 1;
    bubbly["titles"][1]["effectId"] = 2;
    addTemplate("bubbly", bubbly);
    tpl::TitleTemplateCompositor compositor(4);
    const tpl::ComposedTitle* empty = compositor.compose("empty", 375, 0, 0, {}, {}, "");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->contentWidth, 1);
    EXPECT_EQ(empty->contentHeight, 1);
    const tpl::ComposedTitle* b = compositor.compose("bubbly", 750, 0, 0, {}, {}, "");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->contentHeight, 200);
    EXPECT_EQ(b->padY, 150); // lround(200 x 0.5 x 1.5), the larger of the two
}

TEST_F(TitleCompositorTest, FailedFontRegistrationIsRemembered)
{
    json meta = stillMeta();
    meta["titles"][0]["fontFilePath"] = "fonts/Broken.ttf";
    const fs::path dir = addTemplate("badfont", meta);
    test::writeFile(dir / "fonts" / "Broken.ttf", "not a font");
    tpl::TitleTemplateCompositor compositor(4);
    test::LogCapture log;
    ASSERT_TRUE(compositor.compose("badfont", 375, 0, 0, {}, {}, ""));
    ASSERT_TRUE(compositor.compose("badfont", 750, 0, 0, {}, {}, ""));
    compositor.invalidateFonts();
    ASSERT_TRUE(compositor.compose("badfont", 375, 0, 0, {}, {}, ""));
    EXPECT_EQ(log.count(spdlog::level::err, "registerTemplateFont: addApplicationFont failed for"), 1);
    EXPECT_TRUE(tpl::registerTitleFont(dir / "fonts" / "Broken.ttf").isEmpty());
    EXPECT_EQ(tpl::registerTitleFont(dir / "fonts" / "DejaVuSans.ttf"), QStringLiteral("DejaVu Sans"));
    EXPECT_TRUE(tpl::registerTitleFont({}).isEmpty());
}

TEST_F(TitleCompositorTest, GifWithoutProviderOrFailedFrameLoadsAsStill)
{
    json meta = stillMeta();
    meta["images"][0]["path"] = "spin.gif";
    addTemplate("gif", meta);
    tpl::TitleTemplateCompositor compositor(4);
    test::LogCapture log;
    const tpl::ComposedTitle* plain = compositor.compose("gif", 375, 0, 0, {}, {}, "");
    ASSERT_TRUE(plain);
    const std::uint8_t* px = plain->pixels + (std::size_t(plain->padY + 1) * plain->width + plain->padX + 1) * 4;
    EXPECT_EQ(px[0], 255); // red GIF stretched over the plate
    EXPECT_EQ(px[3], 255);
    const tpl::TitleFrameProvider failing = [](const fs::path&, std::int64_t, bool) { return QImage(); };
    const tpl::ComposedTitle* fallback = compositor.compose("gif", 375, 0, 40000, failing, {}, "");
    ASSERT_TRUE(fallback);
    EXPECT_EQ(log.count(spdlog::level::warn, "animated frame decode failed for"), 1);
    EXPECT_EQ(log.count(spdlog::level::warn, "failed to load image"), 0);
}

TEST(TitleCompositorKeysTest, KeysAndHashes)
{
    EXPECT_EQ(tpl::fnv1a64(""), 14695981039346656037ULL);
    EXPECT_EQ(tpl::fnv1a64("a"), 0xaf63dc4c8601ec8cULL);
    EXPECT_EQ(tpl::joinTitleTexts({}), "");
    EXPECT_EQ(tpl::joinTitleTexts({ "ab", "", "\xC3\xA9" }),
        std::string("2:ab\x1F"
                    "0:\x1F"
                    "2:\xC3\xA9\x1F"));
    EXPECT_EQ(tpl::composeCacheKey("m", 1080, 3, { "x" }, ""), "m|1080|3|1:x\x1F|14695981039346656037");
}

} // namespace
} // namespace kx
