#include "utils/filters/FilterCatalog.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

using test::TempDir;
using test::writeFile;

const char* kCatalog = R"({
  "version": 1,
  "groups": [
    { "category": "Basic",
      "items": [
        { "filterId": 0, "filterType": 0, "name": "Original", "fileName": "identity", "intensity": 1 },
        { "filterId": 31, "filterType": 2000, "name": "Cinema 03", "fileName": "IS/table_CINEMA03", "intensity": 0.8 }
      ] },
    { "category": "Film",
      "items": [
        { "filterId": 40, "name": "Film 1", "fileName": "film/f1", "imageName": "icons/f1" },
        { "filterId": 31, "name": "Duplicate id", "fileName": "dup" },
        { "filterId": 41.9, "name": "Float id", "fileName": "film/f2" },
        { "filterId": true, "name": "Bool id", "fileName": "x" },
        { "name": "No id", "fileName": "y" },
        { "filterId": 50, "name": "No file" },
        "not an object"
      ] },
    { "category": "Empty", "items": [] },
    { "items": "not an array" }
  ]
})";

TEST(FilterCatalog, LoadsGroupsAndItemsInFileOrder)
{
    TempDir dir("kx-filters");
    writeFile(dir / "catalog.json", kCatalog);
    FilterCatalog catalog;
    const std::string folder = dir.path().string();
    ASSERT_TRUE(catalog.load(folder));
    EXPECT_TRUE(catalog.isLoaded());
    EXPECT_EQ(catalog.folder(), folder);
    ASSERT_EQ(catalog.groups().size(), 4u);
    EXPECT_EQ(catalog.groups()[0].category, "Basic");
    EXPECT_EQ(catalog.groups()[2].category, "Empty");
    EXPECT_TRUE(catalog.groups()[3].items.empty());

    const auto& basic = catalog.groups()[0].items;
    ASSERT_EQ(basic.size(), 2u);
    EXPECT_EQ(basic[0].filterType, 0);
    EXPECT_EQ(basic[1].filterId, 31);
    EXPECT_EQ(basic[1].name, "Cinema 03");
    EXPECT_DOUBLE_EQ(basic[1].intensity, 0.8);

    const auto& film = catalog.groups()[1].items;
    ASSERT_EQ(film.size(), 3u); // bool id, missing id, missing file name and non-objects are skipped
    EXPECT_EQ(film[0].filterType, 2000);
    EXPECT_DOUBLE_EQ(film[0].intensity, 1.0);
    EXPECT_EQ(film[2].filterId, 41);
}

TEST(FilterCatalog, PathsOfAnId)
{
    TempDir dir("kx-filters-paths");
    writeFile(dir / "catalog.json", kCatalog);
    FilterCatalog catalog;
    const std::string folder = dir.path().string();
    ASSERT_TRUE(catalog.load(folder));
    EXPECT_EQ(catalog.lutPathFor(31), folder + "/IS/table_CINEMA03.png"); // the first item with the id
    EXPECT_EQ(catalog.thumbnailPathFor(31), folder + "/IS/table_CINEMA03.png");
    EXPECT_EQ(catalog.lutPathFor(0), folder + "/identity.png");
    EXPECT_EQ(catalog.lutPathFor(40), folder + "/film/f1.png");
    EXPECT_EQ(catalog.thumbnailPathFor(40), folder + "/icons/f1.png");
    EXPECT_EQ(catalog.lutPathFor(999), "");
    EXPECT_EQ(catalog.thumbnailPathFor(50), "");
    EXPECT_EQ(catalog.find(31)->name, "Cinema 03");
}

TEST(FilterCatalog, UnreadableCataloguesLeaveItEmptyAndNotLoaded)
{
    TempDir dir("kx-filters-bad");
    FilterCatalog catalog;
    writeFile(dir / "good/catalog.json", kCatalog);
    ASSERT_TRUE(catalog.load((dir / "good").string()));

    for (const char* text : { "{ not json", "[]", R"({"groups": {}})", R"({"version": 1})" }) {
        writeFile(dir / "bad/catalog.json", text);
        EXPECT_FALSE(catalog.load((dir / "bad").string())) << text;
        EXPECT_FALSE(catalog.isLoaded());
        EXPECT_TRUE(catalog.groups().empty());
        EXPECT_EQ(catalog.lutPathFor(31), "");
    }
    EXPECT_FALSE(catalog.load((dir / "missing").string()));
    EXPECT_FALSE(FilterCatalog().isLoaded());
}

} // namespace
} // namespace kx
