#include "TitleTestSupport.h"

#include "render/text/ArgbFromHex.h"
#include "support/LogCapture.h"

namespace kx {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kDir = fs::path("/payload");

std::optional<tpl::TitleTemplateSpec> parse(const json& doc)
{
    return tpl::parseTitleTemplateSpecJson(doc.dump(), kDir);
}

json withTitle(const json& title)
{
    return { { "titles", json::array({ title }) } };
}

TEST(ArgbFromHexTest, FollowsStrtoulRules)
{
    struct Case {
        const char* hex;
        double opacity;
        std::uint32_t argb;
    };
    const Case cases[] = {
        { "ffffff", 1.0, 0xFFFFFFFFu },
        { "000000", 0.5, 0x80000000u },
        { "ff8000", 1.0, 0xFFFF8000u },
        { "FF8000", 0.5, 0x80FF8000u }, // 127.5 rounds away from zero
        { "#FF0000", 1.0, 0xFFFFFFFFu }, // no leading hexadecimal digit
        { "FFFFFFFF", 1.0, 0xFFFFFFFFu }, // low 24 bits kept
        { "12345678", 1.0, 0xFF345678u },
        { "123456789", 1.0, 0xFFFFFFFFu }, // does not fit 32 bits
        { "  0x00ff00zz", 2.0, 0xFF00FF00u }, // blanks, 0x prefix, trailing rest; opacity clamped
        { "", -1.0, 0x00FFFFFFu },
        { "1304C9", 0.0, 0x001304C9u },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(text::argbFromHex(c.hex, c.opacity), c.argb);
    }
}

TEST(TitleSpecTest, DocumentsWithoutTitlesYieldNothing)
{
    for (const std::string text : { std::string(R"({"titles": []})"), std::string(R"({"name": "x"})"),
             std::string("not json {"), std::string(R"({"titles": {"a": {}}})"), std::string("[1]") }) {
        SCOPED_TRACE(text);
        test::LogCapture log;
        EXPECT_FALSE(tpl::parseTitleTemplateSpecJson(text, kDir));
        EXPECT_EQ(log.count(spdlog::level::err, "title template spec: no titles in meta (payloadDir '/payload')"), 1);
    }
    test::TempDir dir;
    test::LogCapture log;
    EXPECT_FALSE(tpl::parseTitleTemplateSpec(dir.path()));
    EXPECT_EQ(log.count(spdlog::level::err, "TitleTemplateSpec: cannot open meta"), 1);
}

TEST(TitleSpecTest, ValuesOfTheWrongKindDiscardTheDocument)
{
    const json title = test::titleJson(1, "A");
    struct Case {
        const char* name;
        json doc;
    };
    const Case cases[] = {
        { "customText number", withTitle({ { "customText", 5 }, { "text", "B" } }) },
        { "images number", { { "titles", { title } }, { "images", 3 } } },
        { "image element not object", { { "titles", { title } }, { "images", { 1 } } } },
        { "title element not object", { { "titles", { title, "x" } } } },
        { "fontPointSize string", withTitle({ { "fontPointSize", "20" } }) },
        { "textColorHex number", withTitle({ { "textColorHex", 255 } }) },
        { "layout maxWidth string", { { "titles", { title } }, { "layout", { { "maxWidth", "120" } } } } },
        { "layout not object", { { "titles", { title } }, { "layout", 1 } } },
        { "edgeDistance not object", { { "titles", { title } }, { "layout", { { "edgeDistance", 2 } } } } },
        { "stack spacing string", { { "titles", { title } }, { "stacks", { { { "spacing", "4" } } } } } },
        { "ktv colour number",
            { { "titles", { title } },
                { "effectCenter", { { "KTVs", { { { "id", 3 }, { "textColorHex", 7 } } } } } } } },
        { "scale string", { { "titles", { title } }, { "scale", "2" } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::LogCapture log;
        EXPECT_FALSE(parse(c.doc));
        EXPECT_EQ(
            log.count(spdlog::level::err, "title template spec: type error parsing meta (payloadDir '/payload')"), 1)
            << log.dump();
    }
}

TEST(TitleSpecTest, TextFieldValues)
{
    const json doc = { { "titles",
        { { { "id", 1 }, { "customText", "A" }, { "text", "B" }, { "textColorOpacity", "0.5" },
              { "textColorHex", "#FF0000" }, { "alignment", 1 }, { "maxWidth", "120" }, { "kern", 2.5 },
              { "fontFilePath", "fonts/Foo-BoldItalic.ttf" }, { "strokeWidth", 3 } },
            { { "id", 2 }, { "text", "B" }, { "strokeColorHex", "FFFFFFFF" }, { "alignment", 7 },
                { "fontFilePath", "italic/Bold.ttf" }, { "shadowEnabled", true }, { "shadowOffsetX", 3 },
                { "maxLines", "2.5" }, { "bold", "0" }, { "borderEnabled", "true" } },
            { { "id", 3 }, { "shadowColorHex", "00ff00" }, { "shadowOpacity", 0.25 }, { "shadowOffsetY", "4" },
                { "shadowBlur", 10.5 }, { "fontFilePath", "" }, { "italic", "yes" } },
            { { "id", 4 }, { "shadowColorHex", "00ff00" }, { "shadowColorOpacity", 0 } } } } };
    const auto spec = parse(doc);
    ASSERT_TRUE(spec);
    ASSERT_EQ(spec->titles.size(), 4u);
    const tpl::TitleTextSpec& a = spec->titles[0];
    EXPECT_EQ(a.text, "A");
    EXPECT_EQ(a.textColor, 0x80FFFFFFu);
    EXPECT_EQ(a.alignment, 2);
    EXPECT_EQ(a.maxWidth, 120.0);
    EXPECT_EQ(a.kern, 3);
    EXPECT_EQ(a.fontPath, kDir / "fonts/Foo-BoldItalic.ttf");
    EXPECT_TRUE(a.bold);
    EXPECT_TRUE(a.italic);
    EXPECT_TRUE(a.borderEnabled); // default: strokeWidth > 0
    EXPECT_EQ(a.fontPointSize, 24.0);
    EXPECT_EQ(a.maxHeight, -1.0);

    const tpl::TitleTextSpec& b = spec->titles[1];
    EXPECT_EQ(b.strokeColor, 0xFFFFFFFFu);
    EXPECT_EQ(b.alignment, 1);
    EXPECT_FALSE(b.bold); // the "bold" key says otherwise
    EXPECT_FALSE(b.italic); // the folder's name does not count
    EXPECT_TRUE(b.borderEnabled);
    EXPECT_TRUE(b.shadowEnabled);
    EXPECT_EQ(b.shadowColor, 0xFF000000u);
    EXPECT_EQ(b.shadowOffsetX, 0.0); // geometry ignored without a shadow colour
    EXPECT_EQ(b.maxLines, 3);

    const tpl::TitleTextSpec& c = spec->titles[2];
    EXPECT_EQ(c.shadowColor, 0x4000FF00u);
    EXPECT_TRUE(c.shadowEnabled);
    EXPECT_EQ(c.shadowOffsetY, 4.0);
    EXPECT_EQ(c.shadowBlur, 11);
    EXPECT_TRUE(c.fontPath.empty());
    EXPECT_FALSE(c.italic);
    EXPECT_EQ(c.alignment, 1); // no "alignment": centre
    EXPECT_FALSE(spec->titles[3].shadowEnabled); // alpha 0
    EXPECT_FALSE(spec->animated);
    EXPECT_EQ(spec->designWidth, 375);
    EXPECT_EQ(spec->payloadDir, kDir);
}

TEST(TitleSpecTest, ImagesStacksAndLayout)
{
    const json doc = { { "titles", { test::titleJson(1, "A") } },
        { "images",
            { { "only",
                { { "id", 5 }, { "path", "pics/Spin.GIF" }, { "loop", 0 },
                    { "resizeCapPadding", { { "left", "4" } } } } } } },
        { "stacks",
            { { { "id", 7 }, { "padding", 6 }, { "alignmentX", 2.7 }, { "alignmentY", "1" }, { "flip", "1" } },
                { { "id", 8 }, { "padding", "6" }, { "axis", true } } } },
        { "layout",
            { { "id", 7 }, { "edgeDistance", { { "top", 3 } } },
                { "elements",
                    { { { "id", 5 }, { "maxWidth", 200 } },
                        { { "id", 1 }, { "width", 10 }, { "maxWidth", 200 } } } } } },
        { "scale", 1.5 } };
    const auto spec = parse(doc);
    ASSERT_TRUE(spec);
    ASSERT_EQ(spec->images.size(), 1u);
    EXPECT_TRUE(spec->images[0].animated);
    EXPECT_FALSE(spec->images[0].loop);
    EXPECT_EQ(spec->images[0].path, kDir / "pics/Spin.GIF");
    EXPECT_EQ(spec->images[0].resizeCapPadding.left, 4.0);
    EXPECT_TRUE(spec->animated);
    ASSERT_EQ(spec->stacks.size(), 2u);
    EXPECT_EQ(spec->stacks[0].padding.top, 6.0);
    EXPECT_EQ(spec->stacks[0].padding.right, 6.0);
    EXPECT_EQ(spec->stacks[0].alignmentX, 2);
    EXPECT_EQ(spec->stacks[0].alignmentY, -1); // not a number
    EXPECT_TRUE(spec->stacks[0].flip);
    EXPECT_EQ(spec->stacks[1].padding.top, 0.0);
    EXPECT_EQ(spec->stacks[1].axis, 1);
    ASSERT_EQ(spec->layout.elements.size(), 2u);
    EXPECT_EQ(spec->layout.elements[0].width, 200.0);
    EXPECT_EQ(spec->layout.elements[0].height, -1.0);
    EXPECT_EQ(spec->layout.elements[1].width, 10.0);
    EXPECT_EQ(spec->edgeDistance.top, 3.0);
    EXPECT_EQ(spec->scale, 1.5);

    const auto none = parse({ { "titles", { test::titleJson(1, "A") } }, { "images", nullptr } });
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->images.empty());
    EXPECT_EQ(none->layout.id, 0);
    EXPECT_TRUE(none->layout.elements.empty());
}

TEST(TitleSpecTest, PathsMustStayInsideThePayload)
{
    const json doc = { { "titles",
                           { { { "id", 1 }, { "fontFilePath", "../other/Font.ttf" } },
                               { { "id", 2 }, { "fontFilePath", "/usr/share/fonts/x.ttf" } },
                               { { "id", 3 }, { "fontFilePath", "a/../b.ttf" } } } },
        { "images", { { { "id", 4 }, { "path", "..\\..\\secret.png" } } } } };
    test::LogCapture log;
    const auto spec = parse(doc);
    ASSERT_TRUE(spec);
    EXPECT_TRUE(spec->titles[0].fontPath.empty());
    EXPECT_TRUE(spec->titles[1].fontPath.empty());
    EXPECT_EQ(spec->titles[2].fontPath, kDir / "a/../b.ttf");
    EXPECT_TRUE(spec->images[0].path.empty());
    EXPECT_EQ(log.count(spdlog::level::warn, "leaves the payload folder"), 3);
}

TEST(TitleSpecTest, KeyframeAnimations)
{
    const json kf = { { "keyframeAnimation",
        { { "in",
              { { "keyframes",
                  { { "keyframeArray",
                        { { { "timeOffsetUs", 900000 }, { "alpha", 0.2 } }, { { "timeOffsetUs", "834177" } },
                            { { "timeOffsetUs", 1.5 } } } },
                      { "original", { { "alpha", 0.7 }, { "timeOffsetUs", 99 } } } } } } },
            { "loop",
                { { "keyframes",
                      { { "keyframeArray",
                          { { { "timeOffsetUs", 1200000 } }, { { "timeOffsetUs", 0 } },
                              { { "timeOffsetUs", 400000 } } } } } },
                    { "length", 9 } } } } } };
    const auto spec = parse(withTitle(kf));
    ASSERT_TRUE(spec);
    const auto& anim = spec->titles[0].keyframeAnimation;
    ASSERT_TRUE(anim);
    ASSERT_EQ(anim->inKeyframes.size(), 3u);
    EXPECT_EQ(anim->inKeyframes[0].timeOffsetUs, 2);
    EXPECT_EQ(anim->inKeyframes[1].timeOffsetUs, 834177);
    EXPECT_EQ(anim->inKeyframes[2].timeOffsetUs, 900000);
    EXPECT_EQ(anim->inKeyframes[2].alpha, 0.2);
    EXPECT_EQ(anim->original.alpha, 0.7);
    EXPECT_EQ(anim->original.timeOffsetUs, 0);
    EXPECT_EQ(anim->loopLengthUs, 1200000);
    EXPECT_TRUE(spec->animated);
    // Mask defaults.
    EXPECT_EQ(anim->inKeyframes[0].maskType, 0);
    EXPECT_EQ(anim->inKeyframes[0].maskCenterX, 0.5);
    EXPECT_EQ(anim->inKeyframes[0].maskRadius, 0.0);

    struct LoopCase {
        json loop;
        std::int64_t length;
    };
    const LoopCase loops[] = {
        { { { "keyframes", { { "keyframeArray", { { { "timeOffsetUs", 0 } } } } } }, { "length", 2.5 } }, 2500000 },
        { { { "keyframes", { { "keyframeArray", { { "timeOffsetUs", 0 } } } } } }, 0 }, // one object, not a list
    };
    for (const LoopCase& c : loops) {
        const auto s = parse(withTitle({ { "keyframeAnimation", { { "loop", c.loop } } } }));
        ASSERT_TRUE(s);
        ASSERT_TRUE(s->titles[0].keyframeAnimation);
        EXPECT_EQ(s->titles[0].keyframeAnimation->loopLengthUs, c.length);
        EXPECT_EQ(s->titles[0].keyframeAnimation->loopKeyframes.size(), 1u);
    }
    // Only an "original": no animation, not animated.
    const auto rest = parse(withTitle(
        { { "keyframeAnimation", { { "in", { { "keyframes", { { "original", { { "alpha", 0 } } } } } } } } } }));
    ASSERT_TRUE(rest);
    EXPECT_FALSE(rest->titles[0].keyframeAnimation);
    EXPECT_FALSE(rest->animated);
}

TEST(TitleSpecTest, EffectTables)
{
    const json doc = { { "titles",
                           { { { "id", 1 }, { "effectId", 3 } }, { { "id", 2 }, { "effectId", "4" } },
                               { { "id", 3 }, { "effectId", 0 } } } },
        { "effectCenter",
            { { "typings",
                  { { { "id", 4 }, { "length", 0 }, { "startTime", 0.25 } }, { { "id", 4 }, { "length", 5 } },
                      { { "id", 0 } }, "x" } },
                { "bubblings",
                    { { { "id", 4 }, { "count", -3 }, { "duration", -1 } }, { { "id", 9 }, { "count", 2.6 } } } },
                { "KTVs", { { { "id", 3 } }, { { "id", 0 }, { "textColorHex", "00FF00" } } } } } } };
    const auto spec = parse(doc);
    ASSERT_TRUE(spec);
    const tpl::TitleTextSpec& ktvOnly = spec->titles[0];
    EXPECT_FALSE(ktvOnly.typing);
    EXPECT_FALSE(ktvOnly.bubbling);
    ASSERT_TRUE(ktvOnly.ktv);
    EXPECT_EQ(ktvOnly.ktv->textColor, 0xFF1304C9u);
    EXPECT_EQ(ktvOnly.ktv->strokeColor, 0xFFFFFFFFu);
    EXPECT_EQ(ktvOnly.ktv->strokeWidth, 0.0);
    const tpl::TitleTextSpec& two = spec->titles[1];
    ASSERT_TRUE(two.typing);
    EXPECT_EQ(two.typing->lengthUs, 300000); // the first entry with id 4
    EXPECT_EQ(two.typing->startUs, 250000);
    ASSERT_TRUE(two.bubbling);
    EXPECT_EQ(two.bubbling->count, 1);
    EXPECT_EQ(two.bubbling->durationUs, 1000000);
    EXPECT_EQ(two.bubbling->distanceMultiple, 1.0);
    EXPECT_FALSE(spec->titles[2].typing || spec->titles[2].bubbling || spec->titles[2].ktv);
    EXPECT_TRUE(spec->animated);

    const auto tables = json { { "effectCenter",
        { { "typings", { { { "id", 1 }, { "startTime", "x" } } } }, { "bubblings", { { "id", 1 } } } } } };
    EXPECT_EQ(tpl::parseTypingEffects(tables).at(1).startUs, 0);
    EXPECT_TRUE(tpl::parseBubblingEffects(tables).empty()); // not an array
    EXPECT_TRUE(tpl::parseKtvEffects(json { { "effectCenter", 5 } }).empty());
}

TEST(TitleSpecTest, FieldOrderFollowsTheLayoutThenTheDocument)
{
    const json unique = {
        { "titles",
            { test::titleJson(1, "a"), test::titleJson(2, "b"), test::titleJson(3, "c"), test::titleJson(4, "d") } },
        { "layout",
            { { "id", 9 }, { "elements", { { { "id", 3 } }, { { "id", 8 }, { "elements", { { { "id", 1 } } } } } } } } }
    };
    const auto a = parse(unique);
    ASSERT_TRUE(a);
    EXPECT_EQ(tpl::collectTitleFieldRects(*a), (std::vector<std::uint32_t> { 2, 0, 1, 3 }));
    const json dup = { { "titles", { test::titleJson(1, "a"), test::titleJson(1, "b"), test::titleJson(2, "c") } },
        { "layout", { { "id", 1 } } } };
    const auto b = parse(dup);
    ASSERT_TRUE(b);
    EXPECT_EQ(tpl::collectTitleFieldRects(*b), (std::vector<std::uint32_t> { 1, 2 }));
}

TEST(TitleSpecTest, SharedCacheKeysOnTheExactDirectoryString)
{
    test::TempDir dir;
    test::writePayload(dir.path() / "Pkg", withTitle(test::titleJson(1, "A")));
    const auto first = tpl::parseTitleFieldTexts(dir.path() / "Pkg");
    ASSERT_TRUE(first);
    EXPECT_EQ(tpl::parseTitleFieldTexts(dir.path() / "Pkg"), first);
    const auto other = tpl::parseTitleFieldTexts(dir.path() / "." / "Pkg");
    ASSERT_TRUE(other);
    EXPECT_NE(other, first);
    EXPECT_FALSE(tpl::parseTitleFieldTexts({}));
    EXPECT_FALSE(tpl::parseTitleFieldTexts(dir.path() / "Missing"));
}

} // namespace
} // namespace kx
