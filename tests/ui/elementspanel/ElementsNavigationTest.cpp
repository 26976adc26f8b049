// Navigation, overview sections and the grid of the Elements tab.
#include "ElementsPanelTestSupport.h"

#include "support/LogCapture.h"

#include "utils/Paths.h"

#include <QFile>

using namespace kx;
using namespace kx::test;
using elements::ElementsNavRow;

namespace {

class ElementsNavigationTest : public ElementsPanelFixture {
protected:
    std::vector<std::string> navLabels() const
    {
        std::vector<std::string> out;
        for (const ElementsNavRow& r : vm->navModel()->rows())
            out.push_back(r.kind == elements::NavGroupHeader ? "[" + r.displayName + "]"
                                                             : (r.navId.empty() ? r.displayName : r.navId));
        return out;
    }
};

TEST_F(ElementsNavigationTest, GroupsAreOrderedCollapsedAndResetOnProjectChange)
{
    make();
    ASSERT_TRUE(client->answerCategories({ makeCategory("s3", "Sticker", 3, "Stickers"),
        makeCategory("s1", "Sticker", 1, "Stickers"), makeCategory("s2", "Sticker", 2, "Stickers"),
        makeCategory("m0", "Mask", 0, ""), makeCategory("hidden", "Sticker", 0, "", true),
        makeCategory("nodisplay", "Sticker", 0, "", false, false) }));
    // Both groups start collapsed; "Mask" comes first in sorted order and shows its key as label.
    EXPECT_EQ(
        navLabels(), (std::vector<std::string> { "search", "favorites", "recently", "local", "[Mask]", "[Stickers]" }));
    EXPECT_EQ(vm->navModel()->rows()[4].iconName, "frames");
    EXPECT_EQ(vm->navModel()->rows()[5].iconName, "graphics");
    vm->toggleGroup("Sticker");
    EXPECT_EQ(navLabels(),
        (std::vector<std::string> {
            "search", "favorites", "recently", "local", "[Mask]", "[Stickers]", "s1", "s2", "s3" }));
    vm->toggleGroup("");
    EXPECT_EQ(navLabels().size(), 9u);
    vm->toggleGroup("Sticker");
    EXPECT_EQ(navLabels().size(), 6u);
    vm->toggleGroup("Mask");
    vm->toggleGroup("Sticker");
    EXPECT_EQ(navLabels().size(), 10u);
    vm->onProjectChanged();
    EXPECT_EQ(navLabels().size(), 6u);
    EXPECT_EQ(vm->collapsedGroups(), (QSet<QString> { "Sticker", "Mask" }));
    // Hidden categories stay selectable; unknown ids are refused with a warning.
    vm->selectCategory("hidden");
    EXPECT_EQ(vm->selectedId(), "hidden");
    LogCapture log;
    vm->selectCategory("nope");
    EXPECT_EQ(vm->selectedId(), "hidden");
    EXPECT_EQ(log.count("elements: ignoring selection of unknown category 'nope'"), 1);
}

TEST_F(ElementsNavigationTest, OverviewShowsRecentlyThenVisibleCategoriesWithElements)
{
    make();
    auto recent = makeMaterial("r1");
    vm->usageStore().recordUse(recent, 1000);
    answerStartup({ makeCategory("b", "Sticker", 2, {}, false, true, 77), makeCategory("a", "Sticker", 1),
                      makeCategory("hid", "Sticker", 0, {}, true), makeCategory("empty", "Sticker", 3) },
        { makeRow("b", makeMaterials("b", 2)), makeRow("a", makeMaterials("a", 1)),
            makeRow("hid", makeMaterials("h", 1)), makeRow("empty", {}), makeRow("orphan", makeMaterials("o", 1)) });
    EXPECT_EQ(sectionIds(), (std::vector<std::string> { "recently", "a", "b" }));
    EXPECT_EQ(vm->sectionModel()->sections()[2].itemCount, 77);
    // A row whose category is unknown is not shown, yet it can be drilled into.
    vm->openDrilldown("orphan");
    EXPECT_TRUE(vm->drilldownActive());
    EXPECT_EQ(vm->drilldownTitleName(), "Row orphan");
    EXPECT_EQ(vm->currentSurface(), "orphan");
    EXPECT_EQ(client->heldCategoryPage("orphan", 1), 1);
    EXPECT_FALSE(vm->searchVisible());
    vm->closeDrilldown();
    EXPECT_TRUE(vm->overviewActive());
    vm->openDrilldown("recently");
    EXPECT_EQ(vm->drilldownTitleKey(), "elements.category.recently");
    EXPECT_EQ(gridIds(), (std::vector<std::string> { "r1" }));
    // Typing clears the drill-down.
    vm->setSearchText("q");
    EXPECT_FALSE(vm->drilldownActive());
}

TEST_F(ElementsNavigationTest, ItemRowsNameBadgesAndThumbnails)
{
    make();
    auto noName = makeMaterial("n1", "png", "sticker", "");
    auto svg = makeMaterial("v1", "SVG");
    auto mask = makeMaterial("mask1", "svg", "mask");
    auto mockupMask = makeMaterial("fm", "flowframe", "mask");
    auto mockup = makeMaterial("f1", "flowframe", "frame");
    auto onDisk = makeMaterial("d1", "flowsvg");
    const auto asset = vm->usableAssetPath(onDisk);
    std::filesystem::create_directories(asset.parent_path());
    QFile f(toQString(asset));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<svg/>");
    f.close();
    EXPECT_EQ(asset.extension(), ".svg"); // a flowsvg asset is prepared as SVG
    answerStartup({ makeCategory("c", "Sticker", 0) }, {});
    vm->cache().saveCategoryPage("c", makePage({ noName, svg, mask, mockupMask, mockup, onDisk }, 1, 6), now);
    vm->selectCategory("c");
    const auto& rows = vm->gridModel()->items();
    // Materials of type "mask" get no tile.
    ASSERT_EQ(gridIds(), (std::vector<std::string> { "n1", "v1", "f1", "d1" }));
    EXPECT_EQ(rows[0].identityName, "n1");
    EXPECT_TRUE(rows[0].needsDownload); // waits for the user's request
    EXPECT_FALSE(rows[1].needsDownload); // fetched by itself
    EXPECT_EQ(rows[1].thumbnailUrl, "https://cdn.invalid/thumb/v1");
    EXPECT_FALSE(rows[2].isMask); // a mockup is drawn from its composite
    EXPECT_EQ(rows[2].thumbnailUrl, "https://cdn.invalid/thumb/f1"); // not baked yet
    EXPECT_FALSE(rows[3].needsDownload);
    EXPECT_EQ(rows[3].thumbnailUrl, QUrl::fromLocalFile(toQString(asset)).toString().toStdString());
}

TEST_F(ElementsNavigationTest, LocalGridStartsWithTheImportTile)
{
    make();
    answerStartup({ makeCategory("c", "Sticker", 0) }, {});
    vm->selectCategory("local");
    EXPECT_TRUE(vm->importVisible());
    EXPECT_EQ(gridIds(), (std::vector<std::string> { elements::kLocalImportItemId }));
    EXPECT_FALSE(vm->canLoadMore());
    // Drilling into "local" from the overview shows no import tile.
    vm->selectCategory("search");
    vm->openDrilldown("local");
    EXPECT_TRUE(gridIds().empty());
}

} // namespace
