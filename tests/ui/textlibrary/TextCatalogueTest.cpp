// The title-template catalogue, the Default Text presets and their fonts, and the online
// library's cache text.
#include "service/texttpl/TextTemplateLibrary.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "ui/editor/resource/text/data/DefaultTextStyles.h"
#include "ui/editor/resource/text/data/TitleTemplateLibrary.h"
#include "utils/Paths.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <set>

namespace kx::test {
namespace {

namespace fs = std::filesystem;
using text::TitleTemplateLibrary;

void write(const fs::path& file, const std::string& content)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
}

TEST(TitleTemplateCatalogue, ListFilesTable)
{
    struct Case {
        const char* name;
        const char* list; // nullptr: no file
        std::size_t categories;
        const char* log;
    };
    const Case cases[] = {
        { "missing file", nullptr, 0, "cannot open" },
        { "invalid json", "{", 0, "malformed list" },
        { "top-level array", "[]", 0, "malformed list" },
        { "list as object", R"({"list":{}})", 0, "malformed list" },
        { "category without name", R"({"list":[{"items":[]},{"identityName":""},{"identityName":"Memo"}]})", 1, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        if (c.list)
            write(root.path() / "TitleTemplateList.json", c.list);
        LogCapture log;
        const auto categories = TitleTemplateLibrary().load(root.path());
        EXPECT_EQ(categories.size(), c.categories);
        if (c.log) {
            EXPECT_EQ(log.count(c.log), 1);
        }
    }
}

TEST(TitleTemplateCatalogue, ItemsAndTheirPaths)
{
    TempDir root;
    write(root.path() / "TitleTemplateList.json", R"({"version":3,"list":[
        {"identityName":"Cover","layoutMode":1,"items":[
            {"path":"/Cover/Falling_in_love_v2","preview":"/Cover/Falling_in_love_v2.png","md5":"aa"},
            {"path":"/Cover/NoPreview","md5":"bb"},
            {"path":"/Cover/Sub","preview":"/Cover/Sub.webp","md5":"00000000000000000000000000000015"},
            {"path":"/Cover/2023_v2","preview":"/Cover/2023_v2.webp"}]},
        {"identityName":"Memo"}]})");
    const auto categories = TitleTemplateLibrary().load(root.path());
    ASSERT_EQ(categories.size(), 2u);
    EXPECT_EQ(categories[0].categoryId, "cover");
    EXPECT_EQ(categories[0].identityName, "Cover");
    ASSERT_EQ(categories[0].items.size(), 2u);
    const auto& first = categories[0].items[0];
    EXPECT_EQ(first.md5, "aa");
    EXPECT_EQ(first.displayName, "Falling in love");
    EXPECT_EQ(first.templateDir, root.path() / "Cover" / "Falling_in_love_v2");
    EXPECT_EQ(first.previewPath, root.path() / "Cover" / "Falling_in_love_v2.png");
    EXPECT_FALSE(first.online);
    EXPECT_EQ(categories[0].items[1].md5, ""); // listed without md5
    EXPECT_EQ(categories[0].items[1].displayName, "2023");
    EXPECT_EQ(categories[1].categoryId, "memo");
    EXPECT_TRUE(categories[1].items.empty());
}

TEST(TitleTemplateCatalogue, NameAndPathHelpers)
{
    const std::pair<const char*, const char*> names[] = { { "/Cover/Falling_in_love_v2", "Falling in love" },
        { "/Title/2023_v2", "2023" }, { "/Memo/Note", "Note" }, { "_v2", " v2" }, { "/x/", "" }, { "plain", "plain" } };
    for (const auto& [path, name] : names)
        EXPECT_EQ(text::displayNameFromPath(path), name) << path;
    EXPECT_EQ(text::stripLeadingSlash("/a/b"), "a/b");
    EXPECT_EQ(text::stripLeadingSlash("//a"), "/a");
    EXPECT_EQ(text::stripLeadingSlash(""), "");
    EXPECT_EQ(text::stripLeadingSlash("a"), "a");
    EXPECT_EQ(text::colorFromHex("ffffff", 1.0), 0xFFFFFFFFu);
    EXPECT_EQ(text::colorFromHex("000000", 0.5), 0x80000000u);
}

std::optional<text::TemplateTextStyle> styleOf(const TempDir& dir, const nlohmann::json& meta)
{
    write(dir.path() / "meta.json", meta.dump());
    return TitleTemplateLibrary().loadTextStyle(dir.path());
}

TEST(TitleTemplateCatalogue, TextStyleOfTheMeta)
{
    using nlohmann::json;
    TempDir dir;
    // Texts joined; the first strictly largest title is primary.
    auto style = styleOf(dir, { { "titles", json::array({ { { "text", "A" }, { "fontPointSize", 20 } },
                                                { { "text", "" }, { "fontPointSize", 30 }, { "fontFilePath", "Inter.ttf" },
                                                    { "kern", 3 } },
                                                { { "text", "B" }, { "fontPointSize", 30 } } }) } });
    ASSERT_TRUE(style);
    EXPECT_EQ(style->text, "A\n\nB");
    EXPECT_EQ(style->fontPointSize, 46); // 30 x 375/244 = 46.1
    EXPECT_EQ(style->fontFilePath, dir.path() / "Inter.ttf");
    EXPECT_EQ(style->kern, 5); // 4.6
    EXPECT_EQ(style->posXNorm, 0.5);
    EXPECT_EQ(style->posYNorm, 0.5);
    EXPECT_EQ(styleOf(dir, { { "titles", json::array({ { { "text", "" } }, { { "text", "B" } } }) } })->text, "B");
    EXPECT_EQ(styleOf(dir, { { "titles", json::array({ { { "text", "A" } }, { { "text", "" } } }) } })->text, "A\n");

    // Sizes and defaults.
    EXPECT_EQ(styleOf(dir, { { "titles", json::array({ { { "fontPointSize", 20 } } }) } })->fontPointSize, 31);
    const auto defaults = styleOf(dir, { { "titles", json::array({ json::object() }) } });
    ASSERT_TRUE(defaults); // a missing size counts as 0 for the choice, 24 for the style
    EXPECT_EQ(defaults->fontPointSize, 37);
    EXPECT_EQ(defaults->textColor, 0xFFFFFFFFu);
    EXPECT_EQ(defaults->strokeColor, 0xFF000000u);
    EXPECT_FALSE(defaults->strokeEnabled);
    EXPECT_EQ(defaults->alignment, 1);

    const std::pair<int, int> alignments[] = { { 0, 0 }, { 1, 2 }, { 2, 1 }, { 5, 1 } };
    for (const auto& [stored, shown] : alignments)
        EXPECT_EQ(styleOf(dir, { { "titles", json::array({ { { "alignment", stored } } }) } })->alignment, shown);
    const auto opacity = styleOf(dir, { { "titles", json::array({ { { "textColorOpacity", 1.7 },
                                                    { "strokeColorOpacity", -0.2 }, { "strokeWidth", 2 } } }) } });
    EXPECT_EQ(opacity->textColor >> 24, 255u);
    EXPECT_EQ(opacity->strokeColor >> 24, 0u);
    EXPECT_TRUE(opacity->strokeEnabled);

    // Failures: absent, each with its log line.
    struct Bad {
        std::string meta;
        const char* log;
    };
    const Bad bads[] = { { "{", "no titles" }, { R"({"titles":[]})", "no titles" },
        { R"({"titles":[1]})", "type error" }, { R"({"titles":[{"text":5}]})", "type error" },
        { R"({"titles":[{"fontPointSize":-3}]})", "no primary title" } };
    for (const Bad& b : bads) {
        write(dir.path() / "meta.json", b.meta);
        LogCapture log;
        EXPECT_FALSE(TitleTemplateLibrary().loadTextStyle(dir.path())) << b.meta;
        EXPECT_EQ(log.count(b.log), 1) << b.meta;
    }
    LogCapture log;
    EXPECT_FALSE(TitleTemplateLibrary().loadTextStyle(dir.path() / "absent"));
    EXPECT_EQ(log.count("cannot open meta"), 1);
}

TEST(DefaultTextPresets, TableAndFonts)
{
    const auto& presets = text::defaultTextPresets();
    ASSERT_EQ(presets.size(), 15u);
    const std::vector<int> order = { 7, 15, 8, 13, 18, 19, 20, 22, 23, 4, 3, 1, 2, 6, 5 };
    std::set<int> types;
    for (std::size_t i = 0; i < presets.size(); ++i) {
        EXPECT_EQ(presets[i].titleType, order[i]);
        EXPECT_TRUE(presets[i].shown);
        types.insert(presets[i].titleType);
    }
    EXPECT_EQ(types.size(), 15u);
    EXPECT_EQ(presets[1].templateMd5, text::kSubtitleLeftTemplateMd5);
    EXPECT_EQ(presets[13].text, "textpanel.default.locationPlaceholder");
    EXPECT_EQ(presets[7].backgroundRadius, 50);

    // The display font folder is staged beside the test programs.
    const text::FontChoice display = text::resolvePresetFont(presets[9], QStringLiteral("en")); // timeH
    EXPECT_EQ(display.family, QStringLiteral("Bebas Neue"));
    const auto& dateH = presets[12];
    for (const char* zh : { "zh_CN", "ZH_tw" }) {
        const text::FontChoice font = text::resolvePresetFont(dateH, QString::fromLatin1(zh));
        EXPECT_EQ(font, (text::FontChoice { QStringLiteral("Inter"), QStringLiteral("Medium") })) << zh;
    }
    EXPECT_EQ(text::resolvePresetFont(dateH, QStringLiteral("en")), display);
    EXPECT_EQ(text::resolvePresetFont(presets[0], QStringLiteral("en")),
        (text::FontChoice { QStringLiteral("Inter"), QStringLiteral("Medium") }));
    EXPECT_EQ(text::resolvePresetFont(presets[4], QStringLiteral("en")), (text::FontChoice { QString(), "Bold" }));
}

TEST(TemplateFonts, RegisteredOncePerPathFailuresIncluded)
{
    TempDir dir;
    fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", dir.path() / "a.ttf");
    write(dir.path() / "broken.ttf", "not a font");
    const int before = text::templateFontRegistrations();
    const text::FontChoice a = text::registerTemplateFont(dir.path() / "a.ttf");
    EXPECT_EQ(a.family, QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(text::registerTemplateFont(dir.path() / "a.ttf"), a);
    LogCapture log;
    EXPECT_EQ(text::registerTemplateFont(dir.path() / "broken.ttf"), text::FontChoice {});
    EXPECT_EQ(text::registerTemplateFont(dir.path() / "broken.ttf"), text::FontChoice {});
    EXPECT_EQ(log.count("addApplicationFont failed"), 1);
    EXPECT_EQ(text::templateFontRegistrations() - before, 2);
}

TEST(OnlineLibraryCache, RoundTripKeyOrderAndRefusals)
{
    texttpl::Library library;
    library.categories = { { "c1", "Fancy ☆", 2, "AnimatedTitle" }, { "c2", "Empty", 1, "" } };
    library.materials["c1"] = { { "m1", "md5a", "Glow", "https://x/t.png", 3, R"({"k":1})" } };
    const std::string text = texttpl::libraryToJson(library);
    EXPECT_EQ(text.find(": "), std::string::npos); // compact
    EXPECT_LT(text.find("\"categories\""), text.find("\"version\""));
    EXPECT_NE(text.find("☆"), std::string::npos); // UTF-8, not escaped
    EXPECT_LT(text.find("\"items\""), text.find("\"local_identifier\""));
    EXPECT_LT(text.find("\"md5\""), text.find("\"meta\""));
    const auto back = texttpl::libraryFromJson(text);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->categories.size(), 2u);
    EXPECT_EQ(back->categories[0].name, "Fancy ☆");
    EXPECT_EQ(back->materials.at("c1")[0].meta, R"({"k":1})");
    EXPECT_TRUE(back->materials.at("c2").empty());

    EXPECT_TRUE(texttpl::libraryFromJson(R"({"categories":[]})"));
    EXPECT_FALSE(texttpl::libraryFromJson("[]"));
    EXPECT_FALSE(texttpl::libraryFromJson("{"));
    LogCapture log;
    EXPECT_FALSE(texttpl::libraryFromJson(
        R"({"categories":[{"unique_id":"c","name":"n","items":[{"unique_id":"u","md5":"m","meta":"x","order":"1"}]}]})"));
    EXPECT_EQ(log.count("discarding malformed library cache"), 1);
    const auto dropped = texttpl::libraryFromJson(
        R"({"categories":[{"unique_id":"c","name":"n","items":[{"unique_id":"u","md5":"m","meta":""}]},{"unique_id":"","name":"x"}]})");
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->categories.size(), 1u);
    EXPECT_TRUE(dropped->materials.at("c").empty());

    EXPECT_TRUE(texttpl::mirrorsBundledCategory({ "x", "n", 0, "AnimatedBasic" }, { "basic" }));
    EXPECT_TRUE(texttpl::mirrorsBundledCategory({ "x", "n", 0, "ANIMATEDTitle" }, { "title" }));
    EXPECT_FALSE(texttpl::mirrorsBundledCategory({ "x", "n", 0, "basic" }, { "basic" }));
    EXPECT_FALSE(texttpl::mirrorsBundledCategory({ "x", "n", 0, "" }, { "" }));

    texttpl::Library fresh;
    fresh.failedCategoryIds = { "c1", "c2" };
    fresh.materials["c2"] = { { "new", "n", "", "", 0, "m" } };
    library.materials["c2"] = {};
    fresh.adoptFailedCategories(library);
    EXPECT_EQ(fresh.materials.at("c1").size(), 1u);
    EXPECT_EQ(fresh.materials.at("c2")[0].unique_id, "new"); // an empty earlier list adopts nothing
    EXPECT_TRUE(fresh.failedCategoryIds.empty());
}

TEST(OnlineLibraryCache, InstalledTemplatesAreFoundInRealFoldersOnly)
{
    TempDir root;
    EXPECT_EQ(texttpl::scanInstalledTemplates(root.path(), "abc"), fs::path());
    write(root.path() / "abc" / "x" / "readme.txt", "");
    write(root.path() / "abc" / "y" / "meta.json", "{}");
    EXPECT_EQ(texttpl::scanInstalledTemplates(root.path(), "abc"), root.path() / "abc" / "y");
    fs::create_directory_symlink(root.path() / "abc", root.path() / "link");
    EXPECT_EQ(texttpl::scanInstalledTemplates(root.path(), "link"), fs::path());
    for (const char* bad : { "", "..", "a/b", "." })
        EXPECT_EQ(texttpl::scanInstalledTemplates(root.path(), bad), fs::path()) << bad;
    EXPECT_EQ(texttpl::scanInstalledTemplates({}, "abc"), fs::path());
}

} // namespace
} // namespace kx::test
