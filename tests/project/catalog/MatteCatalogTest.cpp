#include "project/catalog/MatteCatalog.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

namespace fs = std::filesystem;

void makePack(const fs::path& folder, const std::string& config, int frames)
{
    fs::create_directories(folder / "frames");
    if (!config.empty())
        test::writeFile(folder / "config.json", config);
    for (int i = 1; i <= frames; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%03d.jpg", i);
        test::writeFile(folder / "frames" / name, "jpg");
    }
}

TEST(MatteCatalog, LoadsPacksInListOrder)
{
    test::TempDir dir("kx-matte");
    makePack(dir / "Circle 1",
        R"({"uuid": "C1", "defaultLength": 0.8, "maxLength": 1.2345674, "rightInFront": true,
            "localizable": {"en": "Circle", "zh-Hans": "圆"}})",
        3);
    test::writeFile(dir / "Circle 1" / "preview.png", "png");
    makePack(dir / "Alpha", R"({"uuid": "A0", "localizable": {"fr": "Alpha FR"}})", 1);
    makePack(dir / "Broken", "{not json", 2);
    makePack(dir / "NoUuid", R"({"defaultLength": 1})", 2);
    makePack(dir / "NoFrames", R"({"uuid": "NF"})", 0);
    makePack(dir / "Twin", R"({"uuid": "C1"})", 1); // repeats a uuid
    makePack(dir / "NoConfig", "", 4);
    test::writeFile(dir / "stray.txt", "x");

    const auto catalog = transition_matte::Catalog::loadFrom(dir.path());
    ASSERT_EQ(catalog.entries().size(), 2u);
    const auto& alpha = catalog.entries()[0];
    const auto& circle = catalog.entries()[1];
    EXPECT_EQ(alpha.listName, "Alpha");
    EXPECT_EQ(alpha.frameCount, 1);
    EXPECT_FALSE(alpha.hasPreview);
    EXPECT_EQ(alpha.defaultLengthUs, 0);
    EXPECT_EQ(circle.listName, "Circle 1");
    EXPECT_EQ(circle.uuid, "C1");
    EXPECT_EQ(circle.frameCount, 3);
    EXPECT_TRUE(circle.rightInFront);
    EXPECT_EQ(circle.defaultLengthUs, 800000);
    EXPECT_EQ(circle.maxLengthUs, 1234567); // rounded
    EXPECT_TRUE(circle.hasPreview);
    EXPECT_EQ(circle.previewImagePath, dir / "Circle 1" / "preview.png");

    EXPECT_EQ(catalog.find("C1"), &circle);
    EXPECT_EQ(catalog.find("c1"), nullptr); // exact bytes
    EXPECT_EQ(catalog.find(""), nullptr);

    using transition_matte::Catalog;
    EXPECT_EQ(Catalog::localizedName(circle, "zh-Hans"), "圆");
    EXPECT_EQ(Catalog::localizedName(circle, "zh-Hant"), "Circle");
    EXPECT_EQ(Catalog::localizedName(alpha, "en"), "Alpha FR");
    EXPECT_EQ(Catalog::localizedName(transition_matte::Entry {}, "en"), "");

    std::wstring path;
    transition_matte::framePath(circle, path, 0);
    EXPECT_EQ(fs::path(path), dir / "Circle 1" / "frames" / "001.jpg");
    EXPECT_EQ(transition_matte::framePath(circle, 11), dir / "Circle 1" / "frames" / "012.jpg");
}

TEST(MatteCatalog, MissingRootGivesAnEmptyCatalogue)
{
    test::TempDir dir("kx-matte");
    EXPECT_TRUE(transition_matte::Catalog::loadFrom(dir / "absent").isEmpty());
    EXPECT_NE(transition_matte::Catalog::instance(), nullptr);
}

} // namespace
} // namespace kx
