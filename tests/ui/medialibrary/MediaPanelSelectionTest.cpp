// The media panel's navigation, list building, tile selection and library management, over the
// Default library's ten colour blocks and libraries made through the view model.
#include "MediaPanelTestSupport.h"

#include <QDesktopServices>
#include <QSettings>
#include <QSignalSpy>

namespace kx::test {
namespace {

const QStringList kBlocks = { "green.png", "red.png", "navy.png", "sky_blue.png", "purple.png", "yellow.png",
    "sage_green.png", "clear.png", "white.png", "black.png" };

QStringList ids(std::initializer_list<int> rows)
{
    QStringList out;
    for (int r : rows)
        out.push_back(kBlocks[r]);
    return out;
}

// Clicks on the Default library's grid: (index, modifiers) in turn, then the expected
// multi-selection, single selection and anchor.
TEST(MediaPanelSelection, TileClicksTable)
{
    constexpr int kShift = Qt::ShiftModifier;
    constexpr int kCtrl = Qt::ControlModifier;
    struct Click {
        int index;
        int modifiers;
    };
    struct Case {
        const char* name;
        std::vector<Click> clicks;
        QStringList multi;
        QString single;
        int anchor;
    };
    const Case cases[] = {
        { "shift without anchor selects the clicked tile", { { 4, kShift } }, ids({ 4 }), kBlocks[4], -1 },
        { "click then ctrl-click picks both", { { 2, 0 }, { 5, kCtrl } }, ids({ 2, 5 }), kBlocks[5], 5 },
        { "ctrl-click again removes and moves the single selection", { { 2, 0 }, { 5, kCtrl }, { 5, kCtrl } },
            ids({ 2 }), kBlocks[2], 5 },
        { "removing the last pick clears both", { { 2, 0 }, { 5, kCtrl }, { 5, kCtrl }, { 2, kCtrl } }, {}, QString(),
            2 },
        { "ctrl 7 then shift 3 keeps earlier picks first", { { 5, kCtrl }, { 7, kCtrl }, { 3, kShift } },
            ids({ 5, 7, 3, 4, 6 }), kBlocks[3], 7 },
        { "shift+ctrl acts as shift", { { 1, 0 }, { 3, kShift | kCtrl } }, ids({ 1, 2, 3 }), kBlocks[3], 1 },
        { "shift drops picks outside the range", { { 9, kCtrl }, { 1, kCtrl }, { 3, kShift } }, ids({ 1, 2, 3 }),
            kBlocks[3], 1 },
        { "plain click on the only pick keeps it", { { 6, kCtrl }, { 6, 0 } }, ids({ 6 }), kBlocks[6], 6 },
        { "plain click elsewhere clears the picks", { { 6, kCtrl }, { 8, kCtrl }, { 1, 0 } }, {}, kBlocks[1], 1 },
        { "ctrl-click on the anchor itself picks only it", { { 3, 0 }, { 3, kCtrl } }, ids({ 3 }), kBlocks[3], 3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IsolatedUserFolders user;
        PanelUnderTest panel;
        panel->selectNode("default");
        ASSERT_EQ(panel.gridIds(), kBlocks);
        for (const Click& click : c.clicks)
            panel->handleTileClicked(click.index, kBlocks[click.index], click.modifiers);
        EXPECT_EQ(panel->gridModel()->multiSelection(), c.multi);
        EXPECT_EQ(panel->gridModel()->selectedId(), c.single);
        EXPECT_EQ(panel->anchorIndex(), c.anchor);
    }
}

TEST(MediaPanelSelection, RebuildsResetPicksAndAnchorButKeepTheSingleSelection)
{
    IsolatedUserFolders user;
    PanelUnderTest panel;
    panel->selectNode("default");
    const std::vector<std::function<void()>> rebuilds = {
        [&] { panel->setSearchText("e"); },
        [&] { panel->typeFilter() == 0 ? panel->setTypeFilter(1) : panel->setTypeFilter(0); },
        [&] { panel->toggleSortDirection(); },
        [&] { panel->selectNode("default"); },
    };
    for (const auto& rebuild : rebuilds) {
        panel->handleTileClicked(0, panel->gridModel()->uniqueIdAt(0), 0);
        panel->handleTileClicked(1, panel->gridModel()->uniqueIdAt(1), Qt::ControlModifier);
        const QString single = panel->gridModel()->selectedId();
        QSignalSpy list(panel.vm.get(), &media::MediaPanelViewModel::listChanged);
        rebuild();
        EXPECT_EQ(list.count(), 1);
        EXPECT_TRUE(panel->gridModel()->multiSelection().isEmpty());
        EXPECT_EQ(panel->anchorIndex(), -1);
        EXPECT_EQ(panel->gridModel()->selectedId(), single);
    }
}

TEST(MediaPanelList, SearchFilterAndOrder)
{
    IsolatedUserFolders user;
    PanelUnderTest panel;
    panel->selectNode("default");
    EXPECT_EQ(panel.gridIds().first(), QStringLiteral("green.png"));
    panel->toggleSortDirection();
    EXPECT_FALSE(panel->sortAscending());
    EXPECT_EQ(panel.gridIds().first(), QStringLiteral("black.png"));
    panel->toggleSortDirection();

    panel->setSearchText("GREEN"); // ASCII letters ignore case
    EXPECT_EQ(panel.gridIds(), QStringList({ "green.png", "sage_green.png" }));
    QSignalSpy list(panel.vm.get(), &media::MediaPanelViewModel::listChanged);
    panel->setSearchText("GREEN"); // unchanged text: no rebuild
    EXPECT_EQ(list.count(), 0);
    panel->setSearchText("");
    panel->setTypeFilter(1); // photos: every block
    EXPECT_EQ(panel.gridIds().size(), 10);
    panel->setTypeFilter(2); // videos: none
    EXPECT_TRUE(panel.gridIds().isEmpty());
    QSignalSpy filter(panel.vm.get(), &media::MediaPanelViewModel::typeFilterChanged);
    panel->setTypeFilter(2);
    EXPECT_EQ(filter.count(), 0);

    // Selecting a node clears the search without a signal.
    panel->setTypeFilter(0);
    panel->setSearchText("navy");
    panel->selectNode("default");
    EXPECT_EQ(panel.gridIds().size(), 10);
}

TEST(MediaPanelNavigation, RowsPropertiesAndRestoredSelection)
{
    IsolatedUserFolders user;
    std::string library;
    {
        PanelUnderTest panel;
        // First start: the Favorite view, empty, the import hint.
        EXPECT_EQ(panel->selectedNodeId(), QStringLiteral("favorite"));
        EXPECT_TRUE(panel->favoriteActive());
        EXPECT_TRUE(panel->importVisible());
        EXPECT_EQ(panel->emptyText(), QStringLiteral("Import Stock"));
        const auto& rows = panel->navModel()->rows();
        ASSERT_EQ(rows.size(), 3u); // Favorite, Default, New Library; the favourite copies stay hidden
        EXPECT_EQ(rows[0].nodeId, "favorite");
        EXPECT_TRUE(rows[0].selected);
        EXPECT_EQ(rows[1].nodeId, "default");
        EXPECT_EQ(rows[1].title, "Default");
        EXPECT_EQ(rows[1].iconName, "default-inactive.svg");
        EXPECT_EQ(rows[1].kind, media::MediaNavModel::DefaultKind);
        EXPECT_EQ(rows[2].title, "New Library");
        EXPECT_EQ(rows[2].kind, media::MediaNavModel::CustomKind);
        library = rows[2].nodeId;

        QSignalSpy selection(panel.vm.get(), &media::MediaPanelViewModel::selectionChanged);
        panel->selectNode("default");
        EXPECT_EQ(selection.count(), 1);
        EXPECT_TRUE(panel->readOnlyActive());
        EXPECT_FALSE(panel->importVisible());
        EXPECT_EQ(panel->emptyText(), QStringLiteral("No media here"));
        EXPECT_TRUE(panel->navModel()->rows()[1].selected);
        panel->selectNode(QString::fromStdString(library));
    }
    {
        PanelUnderTest panel; // a restart selects the library again
        EXPECT_EQ(panel->selectedNodeId().toStdString(), library);
        EXPECT_EQ(panel->emptyText(), QStringLiteral("Import Stock"));
        // A node naming no folder: empty grid, nothing selected, importable.
        panel->selectNode("nowhere");
        EXPECT_TRUE(panel.gridIds().isEmpty());
        EXPECT_TRUE(panel->importVisible());
        for (const auto& row : panel->navModel()->rows())
            EXPECT_FALSE(row.selected);
    }
    for (const char* stored : { "nowhere", "userlib-deleted" }) {
        QSettings().setValue(media::MediaPanelViewModel::kLastNodeKey, QString::fromLatin1(stored));
        PanelUnderTest panel;
        EXPECT_EQ(panel->selectedNodeId(), QStringLiteral("favorite")) << stored;
    }
}

TEST(MediaPanelLibraries, NamesRenamesAndDeletion)
{
    IsolatedUserFolders user;
    PanelUnderTest panel;
    QSignalSpy conflict(panel.vm.get(), &media::MediaPanelViewModel::nameConflict);

    panel->createLibrary("  Trips  ");
    const std::string trips = panel->selectedNodeId().toStdString();
    ASSERT_EQ(trips.rfind("userlib-", 0), 0u);
    EXPECT_EQ(panel->store().findFolder(trips)->displayName, "Trips");

    struct Case {
        const char* name;
        std::function<void()> action;
        int conflicts;
    };
    const Case cases[] = {
        { "create favorite", [&] { panel->createLibrary("favorite"); }, 1 },
        { "create DEFAULT", [&] { panel->createLibrary("DEFAULT"); }, 1 },
        { "create new library in another case", [&] { panel->createLibrary("new library"); }, 1 },
        { "create blank", [&] { panel->createLibrary("   "); }, 0 },
        { "rename to the same name", [&] { panel->renameFolder(QString::fromStdString(trips), "Trips "); }, 0 },
        { "rename changing the case only", [&] { panel->renameFolder(QString::fromStdString(trips), "trips"); }, 1 },
        { "rename to another library's name",
            [&] { panel->renameFolder(QString::fromStdString(trips), "New Library"); }, 1 },
    };
    for (const Case& c : cases) {
        conflict.clear();
        const std::size_t folders = panel->store().folders().size();
        c.action();
        EXPECT_EQ(conflict.count(), c.conflicts) << c.name;
        EXPECT_EQ(panel->store().folders().size(), folders) << c.name;
        EXPECT_EQ(panel->store().findFolder(trips)->displayName, "Trips") << c.name;
    }
    EXPECT_FALSE(panel->libraryNameExists("   "));

    panel->renameFolder(QString::fromStdString(trips), "Holidays");
    EXPECT_EQ(panel->store().findFolder(trips)->displayName, "Holidays");
    EXPECT_EQ(panel->navModel()->rows().back().title, "Holidays");

    // Deleting another library keeps the selection; deleting the selected one goes to Favorite.
    panel->createLibrary("Other");
    const QString other = panel->selectedNodeId();
    panel->selectNode(QString::fromStdString(trips));
    panel->deleteFolder(other);
    EXPECT_EQ(panel->selectedNodeId().toStdString(), trips);
    QSignalSpy selection(panel.vm.get(), &media::MediaPanelViewModel::selectionChanged);
    panel->deleteFolder(QString::fromStdString(trips));
    EXPECT_EQ(selection.count(), 1);
    EXPECT_EQ(panel->selectedNodeId(), QStringLiteral("favorite"));
    EXPECT_EQ(QSettings().value(media::MediaPanelViewModel::kLastNodeKey).toString(), QStringLiteral("favorite"));
    panel->deleteFolder("default"); // built in: refused
    EXPECT_NE(panel->store().findFolder("default"), nullptr);
}

TEST(MediaPanelFavorites, TogglingAndRemoval)
{
    IsolatedUserFolders user;
    PanelUnderTest panel;
    panel->selectNode("default");
    QSignalSpy list(panel.vm.get(), &media::MediaPanelViewModel::listChanged);
    panel->toggleFavorite("navy.png");
    EXPECT_EQ(list.count(), 0); // the row changes in place outside the Favorite view
    EXPECT_TRUE(panel->gridModel()->data(panel->gridModel()->index(2), media::MediaGridModel::FavoriteRole).toBool());
    panel->toggleFavorite("red.png");
    panel->toggleFavorite("missing.png");

    panel->selectNode("favorite");
    EXPECT_EQ(panel.gridIds(), QStringList({ "red.png", "navy.png" }));
    list.clear();
    panel->toggleFavorite("red.png");
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(panel.gridIds(), QStringList({ "navy.png" }));

    // The Default library refuses removals: nothing is removed, logged or rebuilt.
    list.clear();
    panel->selectNode("default");
    list.clear();
    panel->removeAssets({ "green.png", "nothing" });
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(panel.gridIds().size(), 10);
}

TEST(MediaPanelLibraries, ShowInExplorerOpensTheMediaFolder)
{
    IsolatedUserFolders user;
    PanelUnderTest panel;
    FileUrlRecorder handler;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &handler, "open");
    panel->showFolderInExplorer("favorite");
    panel->showFolderInExplorer("userlib-x");
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(handler.urls.size(), 2);
    EXPECT_EQ(toFsPath(handler.urls[1].toLocalFile()), panel->libraryRoot() / "userlib-x");
    EXPECT_TRUE(std::filesystem::is_directory(panel->libraryRoot() / "userlib-x"));
}

} // namespace
} // namespace kx::test
