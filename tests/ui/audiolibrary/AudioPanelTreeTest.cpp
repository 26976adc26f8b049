// The audio panel's tree, selection, list building, search, sort, favourites and persisted state.
#include "AudioPanelTestSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSettings>
#include <QSignalSpy>

using namespace kx;
using namespace kx::audio;
using kx::test::AudioPanelUnderTest;

TEST(AudioPanelTree, FirstStartShowsEmptyFavouritesAndCreatesTheDefaultAlbumsOnce)
{
    test::IsolatedUserFolders folders;
    {
        AudioPanelUnderTest panel;
        EXPECT_EQ(panel->selectedNodeId(), QStringLiteral("favorites"));
        EXPECT_TRUE(panel->favoritesActive());
        EXPECT_FALSE(panel->importVisible());
        EXPECT_TRUE(panel->emptyText().isEmpty());
        EXPECT_EQ(panel->listModel()->rowCount(), 0);
        ASSERT_EQ(panel->store().yourMusic().size(), 2u);
        ASSERT_EQ(panel->store().yourSoundFx().size(), 2u);
        EXPECT_EQ(panel->store().yourMusic()[0].displayName, "Extracted from Video");
        EXPECT_EQ(panel->store().yourMusic()[1].displayName, "My Music");
        EXPECT_EQ(panel->store().yourSoundFx()[0].displayName, "Extracted from Video");
        EXPECT_EQ(panel->store().yourSoundFx()[1].displayName, "My Effect");
        EXPECT_EQ(QSettings().value(AudioPanelViewModel::kDefaultFoldersKey).toInt(), 1);
        // Collapsed tree: the five headers; "music" has no packs and cannot unfold.
        EXPECT_EQ(panel.navIds(), QStringList({ "favorites", "music", "soundfx", "yourmusic", "yoursoundfx" }));
        EXPECT_FALSE(panel->navModel()->rows()[1].expandable);
        EXPECT_TRUE(panel->navModel()->rows()[2].expandable);
        EXPECT_TRUE(panel->navModel()->rows()[0].selected);
    }
    AudioPanelUnderTest again;
    EXPECT_EQ(again->store().yourMusic().size(), 2u);
}

TEST(AudioPanelTree, ExpandedSetsGiveTheirChildRows)
{
    test::IsolatedUserFolders folders;
    AudioPanelUnderTest panel;
    const struct {
        std::vector<const char*> expand;
        QStringList rows;
    } cases[] = {
        { {}, { "favorites", "music", "soundfx", "yourmusic", "yoursoundfx" } },
        { { "soundfx" }, { "favorites", "music", "soundfx", "folder-1", "folder-2", "yourmusic", "yoursoundfx" } },
        { { "yoursoundfx", "music" }, { "favorites", "music", "soundfx", "yourmusic", "yoursoundfx", "*", "*" } },
        { { "yourmusic", "soundfx" },
            { "favorites", "music", "soundfx", "folder-1", "folder-2", "yourmusic", "*", "*", "yoursoundfx" } },
    };
    for (const auto& c : cases) {
        AudioPanelUnderTest fresh;
        for (const char* id : c.expand)
            fresh->toggleExpand(QString::fromLatin1(id));
        const auto& rows = fresh->navModel()->rows();
        ASSERT_EQ(static_cast<int>(rows.size()), c.rows.size()) << c.rows.join(',').toStdString();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const QString want = c.rows[static_cast<int>(i)];
            if (want == QStringLiteral("*")) {
                EXPECT_EQ(rows[i].depth, 1);
                EXPECT_TRUE(rows[i].custom);
                EXPECT_TRUE(rows[i].nodeId.starts_with("userfolder-"));
            } else {
                EXPECT_EQ(QString::fromStdString(rows[i].nodeId), want);
            }
        }
    }
    // Collapsing again hides the children; the header's chevron follows.
    panel->toggleExpand(QStringLiteral("soundfx"));
    panel->toggleExpand(QStringLiteral("soundfx"));
    EXPECT_EQ(panel->navModel()->rowCount(), 5);
    EXPECT_FALSE(panel->navModel()->rows()[2].expanded);
}

TEST(AudioPanelTree, SelectingFoldersSearchesAndSortsByCollatedName)
{
    test::IsolatedUserFolders folders;
    AudioPanelUnderTest panel;
    QSignalSpy selection(panel.vm.get(), &AudioPanelViewModel::selectionChanged);
    panel->selectNode(QStringLiteral("folder-1"));
    EXPECT_EQ(selection.size(), 1);
    EXPECT_EQ(panel.listNames(), QStringList({ "birds", "RAIN Loop" })); // letter case ignored
    EXPECT_EQ(panel->emptyText(), QStringLiteral("No audio"));

    panel->toggleSortDirection();
    EXPECT_FALSE(panel->sortAscending());
    EXPECT_EQ(panel.listNames(), QStringList({ "RAIN Loop", "birds" }));

    panel->setSearchText(QStringLiteral("rain"));
    EXPECT_EQ(panel.listNames(), QStringList({ "RAIN Loop" }));
    // The same node again keeps the search; another node clears it.
    panel->selectNode(QStringLiteral("folder-1"));
    EXPECT_EQ(selection.size(), 1);
    EXPECT_EQ(panel.listNames(), QStringList({ "RAIN Loop" }));
    panel->selectNode(QStringLiteral("folder-2"));
    panel->selectNode(QStringLiteral("folder-1"));
    EXPECT_EQ(panel->listModel()->rowCount(), 2);

    // Only A to Z fold: an upper-case accented letter does not match its lower-case form.
    panel->setSearchText(QStringLiteral("RAÍN"));
    EXPECT_EQ(panel->listModel()->rowCount(), 0);

    // A branch header or an unknown id lists nothing.
    panel->selectNode(QStringLiteral("music"));
    EXPECT_EQ(panel->listModel()->rowCount(), 0);
    EXPECT_EQ(panel->emptyText(), QStringLiteral("No audio"));
}

TEST(AudioPanelTree, EnglishCollationOrdersAccentsAndDigitsNaturally)
{
    test::IsolatedUserFolders folders;
    test::TempDir catalogue;
    nlohmann::json sounds = nlohmann::json::array();
    for (const char* name : { "zebra", "Éclair", "apple", "eclipse", "Banana" })
        sounds.push_back({ { "identifier", std::string(name) + ".mp3" }, { "name", name }, { "durationFloat", 1.0 } });
    std::ofstream(catalogue.path() / "config.json")
        << nlohmann::json::array({ { { "folderType", 1 }, { "folderName", "Mixed" }, { "musicAssets", sounds } } }).dump();
    AudioPanelOptions options;
    options.soundEffectsDir = catalogue.path();
    AudioPanelViewModel vm(nullptr, nullptr, options);
    vm.selectNode(QStringLiteral("folder-1"));
    QStringList names;
    for (const auto& a : vm.listModel()->assets())
        names.push_back(QString::fromStdString(a.displayName));
    EXPECT_EQ(names, QStringList({ "apple", "Banana", "Éclair", "eclipse", "zebra" }));
}

TEST(AudioPanelTree, FavouritesFilterMarksAndLoadedTrackStar)
{
    test::IsolatedUserFolders folders;
    AudioPanelUnderTest panel;
    panel->toggleFavorite(QStringLiteral("folder-1,rain.mp3"));
    panel->toggleFavorite(QStringLiteral("folder-2,knock.mp3"));
    EXPECT_EQ(panel.listNames(), QStringList({ "Knock", "RAIN Loop" }));
    EXPECT_TRUE(panel->listModel()->assets()[0].favorite);

    panel->setFavoritesFilter(1); // music only: both are sound effects
    EXPECT_EQ(panel->listModel()->rowCount(), 0);
    panel->setFavoritesFilter(2);
    EXPECT_EQ(panel->listModel()->rowCount(), 2);

    // In a folder the star is refreshed in place.
    panel->selectNode(QStringLiteral("folder-1"));
    QSignalSpy player(panel.vm.get(), &AudioPanelViewModel::playerChanged);
    panel->selectRow(QStringLiteral("folder-1,birds.mp3"));
    EXPECT_FALSE(panel->playingFavorite());
    panel->toggleFavorite(QStringLiteral("folder-1,birds.mp3"));
    EXPECT_TRUE(panel->playingFavorite());
    EXPECT_EQ(player.size(), 2);
    const int row = panel->listModel()->indexOf(QStringLiteral("folder-1,birds.mp3"));
    EXPECT_TRUE(panel->listModel()->data(panel->listModel()->index(row), AudioListModel::FavoriteRole).toBool());
}

TEST(AudioPanelTree, StateIsPersistedAndRestored)
{
    test::IsolatedUserFolders folders;
    {
        AudioPanelUnderTest panel;
        panel->setFavoritesFilter(2);
        panel->toggleSortDirection();
        panel->toggleFavorite(QStringLiteral("folder-2,knock.mp3"));
        panel->selectNode(QStringLiteral("folder-2"));
    }
    AudioPanelUnderTest panel;
    EXPECT_EQ(panel->selectedNodeId(), QStringLiteral("folder-2"));
    EXPECT_EQ(panel->favoritesFilter(), 2);
    EXPECT_FALSE(panel->sortAscending());
    EXPECT_TRUE(panel->favorites().contains("folder-2,knock.mp3"));
    // A restored catalogue folder unfolds its header.
    EXPECT_EQ(panel->navModel()->rowCount(), 7);
    EXPECT_EQ(panel.listNames(), QStringList({ "Knock" }));
}

TEST(AudioPanelTree, StaleStoredAlbumStaysSelectedAndShowsNoAudio)
{
    test::IsolatedUserFolders folders;
    QSettings().setValue(AudioPanelViewModel::kLastNodeKey, QStringLiteral("userfolder-gone"));
    AudioPanelUnderTest panel;
    EXPECT_EQ(panel->selectedNodeId(), QStringLiteral("userfolder-gone"));
    EXPECT_EQ(panel->emptyText(), QStringLiteral("No audio"));
    EXPECT_TRUE(panel->navModel()->rows()[2].expanded); // "soundfx"
    EXPECT_FALSE(panel->importVisible());
}

TEST(AudioPanelTree, CoverIconsAndClipboard)
{
    test::IsolatedUserFolders folders;
    AudioPanelUnderTest panel;
    const struct {
        const char* name;
        const char* icon;
    } cases[] = { { "", "cover-palette-1" }, { "a", "cover-palette-3" }, { "abc", "cover-palette-2" },
        { "Ocean Waves", "cover-palette-4" } };
    for (const auto& c : cases)
        EXPECT_EQ(panel->coverIconForName(QString::fromUtf8(c.name)), QString::fromLatin1(c.icon)) << c.name;
    QSignalSpy copied(panel.vm.get(), &AudioPanelViewModel::textCopied);
    panel->copyToClipboard(QStringLiteral("CC BY 4.0"));
    EXPECT_EQ(copied.size(), 1);
    EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Clipboard), QStringLiteral("CC BY 4.0"));
}
