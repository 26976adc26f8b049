// Reading voice_effects.json: the shipped file, forgiving member reads and the failing loads.
#include "core/audio/voicefx/VoiceEffectCatalog.h"
#include "core/audio/voicefx/VoiceEffectsDir.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using kx::VoiceEffectCatalog;

std::string shippedDir()
{
    return std::string(KX_SOURCE_DIR) + "/resources/voice_effects";
}

struct CatalogFile {
    kx::test::TempDir dir { "kx-voicefx" };
    explicit CatalogFile(const std::string& json) { kx::test::writeFile(dir / "voice_effects.json", json); }
    std::string path() const { return dir.path().string(); }
};

TEST(VoiceEffectCatalogTest, ShippedFileHasTheEffectsInOrder)
{
    VoiceEffectCatalog catalog;
    ASSERT_TRUE(catalog.load(shippedDir()));
    EXPECT_TRUE(catalog.loaded());
    ASSERT_EQ(catalog.entries().size(), 16u);
    const std::vector<int> ids { -1, 1, 2, 3, 5, 4, 6, 10, 11, 14, 7, 8, 9, 12, 13, 15 };
    for (std::size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(catalog.entries()[i].itemId, ids[i]) << i;

    const auto* alien = catalog.findById(4);
    ASSERT_NE(alien, nullptr);
    EXPECT_EQ(alien->name, "Alien");
    EXPECT_EQ(alien->nameEn, "Alien");
    EXPECT_EQ(alien->icon, "icon_voice_alien");
    EXPECT_EQ(VoiceEffectCatalog::paramsFor(*alien),
        (std::vector<float> { 2, 8, 3, 0, 100, 1, 0.28f, 2, 20, 13, 1, 0, 1.25f }));
    EXPECT_EQ(VoiceEffectCatalog::paramsFor(*catalog.findById(5)), (std::vector<float> { 1, 6, 2, 0, 15, 1, 80 }));
    EXPECT_FLOAT_EQ(catalog.findById(11)->volumeRatio, 4.0f);
    const auto* none = catalog.findById(-1);
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(VoiceEffectCatalog::paramsFor(*none).empty());
    // Ghost's echo stage keeps indexes its kind ignores, in key order ("10" before "2").
    const auto& ghostEcho = catalog.findById(6)->params[1];
    ASSERT_EQ(ghostEcho.values.size(), 13u);
    EXPECT_EQ(ghostEcho.values[2].index, 10);
    EXPECT_EQ(catalog.findById(99), nullptr);
}

TEST(VoiceEffectCatalogTest, MembersAreReadForgivingly)
{
    CatalogFile file(R"([
        "not a group",
        {"title": "no items"},
        {"items": "not an array"},
        {"items": [
            {"itemID": 7.9, "name": "Plain", "volumeRatio": "loud"},
            {"itemID": 21, "name": "Odd", "nameMap": {"en": 5, "fr": "x"},
             "params": [{"type": 22, "valueDict": {"2": 1, "10": 3, "x": 4, "5": "a", " -3z": true, "99999999999": 1}},
                        "not a stage", {"type": true, "valueDict": []}]},
            {"itemID": 21, "name": "Second of two", "nameMap": {"en": "Deuxieme"}},
            {"itemID": 4294967298, "name": "Wrapped"},
            42
        ]}
    ])");
    VoiceEffectCatalog catalog;
    ASSERT_TRUE(catalog.load(file.path()));
    const auto& e = catalog.entries();
    ASSERT_EQ(e.size(), 5u);

    EXPECT_EQ(e[0].itemId, 7);
    EXPECT_FLOAT_EQ(e[0].volumeRatio, 1.0f);
    EXPECT_EQ(e[0].nameEn, "Plain"); // no nameMap

    EXPECT_EQ(e[1].nameEn, "Odd"); // "en" is not a string
    ASSERT_EQ(e[1].params.size(), 3u);
    const auto& values = e[1].params[0].values;
    ASSERT_EQ(values.size(), 3u);
    // Key order of the object is byte-wise: " -3z" < "10" < "2".
    EXPECT_EQ(values[0].index, -3);
    EXPECT_FLOAT_EQ(values[0].value, 1.0f);
    EXPECT_EQ(values[1].index, 10);
    EXPECT_FLOAT_EQ(values[1].value, 3.0f);
    EXPECT_EQ(values[2].index, 2);
    EXPECT_EQ(e[1].params[1].type, 0);
    EXPECT_TRUE(e[1].params[1].values.empty());
    EXPECT_EQ(e[1].params[2].type, 1);

    EXPECT_EQ(catalog.findById(21)->name, "Odd"); // first of two equal ids
    EXPECT_EQ(e[2].nameEn, "Deuxieme");
    EXPECT_EQ(e[3].itemId, 2); // low 32 bits
    EXPECT_EQ(e[4].itemId, 0); // not an object: all defaults
    EXPECT_EQ(e[4].name, "");
}

TEST(VoiceEffectCatalogTest, FailedLoadsLeaveAnEmptyCatalogue)
{
    struct Case {
        const char* name;
        std::string json; // empty: no file
        const char* warning;
    };
    const Case cases[] = {
        { "missing", "", "VoiceEffectCatalog: file not found [" },
        { "unparsable", "[{\"items\": [}", "VoiceEffectCatalog: JSON parse error in [" },
        { "root object", "{\"items\": []}", "VoiceEffectCatalog: expected top-level array in [" },
        { "comments", "// x\n[]", "VoiceEffectCatalog: JSON parse error in [" },
    };
    for (const auto& c : cases) {
        kx::test::TempDir dir("kx-voicefx");
        if (!c.json.empty())
            kx::test::writeFile(dir / "voice_effects.json", c.json);
        VoiceEffectCatalog catalog;
        ASSERT_TRUE(catalog.load(shippedDir())); // a failed reload must clear
        kx::test::LogCapture log;
        EXPECT_FALSE(catalog.load(dir.path().string())) << c.name;
        EXPECT_FALSE(catalog.loaded()) << c.name;
        EXPECT_TRUE(catalog.entries().empty()) << c.name;
        EXPECT_EQ(catalog.findById(5), nullptr) << c.name;
        EXPECT_EQ(log.count(spdlog::level::warn, c.warning), 1) << c.name << log.dump();
    }
    // An array with no items parses but loads nothing.
    CatalogFile empty(R"([{"items": []}])");
    VoiceEffectCatalog catalog;
    EXPECT_FALSE(catalog.load(empty.path()));
}

TEST(VoiceEffectsDirTest, FindsTheBundleBesideTheProgramOrUnderResourcesUpToThreeLevelsUp)
{
    namespace fs = std::filesystem;
    kx::test::TempDir root("kx-voicefx-dir");
    const fs::path app = root.path() / "a" / "b" / "c" / "bin";
    fs::create_directories(app);
    EXPECT_EQ(kx::findVoiceEffectsDirFrom(app.string()), "");
    EXPECT_EQ(kx::findVoiceEffectsDirFrom(""), "");

    // The fourth ancestor (root) is out of reach; the third (root/a) is searched.
    fs::create_directories(root.path() / "resources" / "voice_effects");
    EXPECT_EQ(kx::findVoiceEffectsDirFrom(app.string()), "");
    fs::create_directories(root.path() / "a" / "resources" / "voice_effects");
    EXPECT_EQ(kx::findVoiceEffectsDirFrom(app.string()), (root.path() / "a" / "resources" / "voice_effects").string());
    fs::create_directories(root.path() / "a" / "b" / "resources" / "voice_effects");
    EXPECT_EQ(
        kx::findVoiceEffectsDirFrom(app.string()), (root.path() / "a" / "b" / "resources" / "voice_effects").string());
    fs::create_directories(app / "resources" / "voice_effects");
    EXPECT_EQ(kx::findVoiceEffectsDirFrom(app.string()), (app / "resources" / "voice_effects").string());
    fs::create_directories(app / "voice_effects");
    EXPECT_EQ(kx::findVoiceEffectsDirFrom(app.string()), (app / "voice_effects").string());
}

} // namespace
