// The Text tab's view model: categories from the catalogue, the cache and the service, the
// remembered selection, thumbnails, background prefetch and the tiles' download state.
#include "TextPanelTestSupport.h"
#include "support/LogCapture.h"

#include <QSettings>
#include <QSignalSpy>

#include <type_traits>

namespace kx::test {
namespace {

namespace fs = std::filesystem;
using text::TextPanelViewModel;

// What the view model calls on the client: a change of these members breaks the build here.
static_assert(std::is_same_v<decltype(&TextTemplateClient::fetchLibrary),
    void (TextTemplateClient::*)(QObject*, std::vector<std::string>, TextTemplateClient::LibraryCallback)>);
static_assert(std::is_same_v<decltype(&TextTemplateClient::install),
    void (TextTemplateClient::*)(const texttpl::Material&, bool)>);
static_assert(std::is_same_v<decltype(&TextTemplateClient::prefetch),
    void (TextTemplateClient::*)(const std::vector<texttpl::Material>&)>);
static_assert(std::is_same_v<decltype(&TextTemplateClient::fetchThumbnails),
    void (TextTemplateClient::*)(std::vector<std::pair<std::string, std::string>>, const fs::path&)>);
static_assert(std::is_same_v<decltype(&TextTemplateClient::cancelBackgroundDownloads), void (TextTemplateClient::*)()>);
static_assert(std::is_same_v<decltype(&TextTemplateClient::cacheRoot), fs::path (TextTemplateClient::*)() const>);
static_assert(std::is_same_v<decltype(&TextTemplateClient::downloadRoot), fs::path (TextTemplateClient::*)() const>);

TEST(TextPanelCategories, OfflineFirstRunShowsDefaultAndBuiltIns)
{
    IsolatedUserFolders user;
    TextPanelUnderTest panel;
    LogCapture log;
    auto& vm = panel.start();
    EXPECT_EQ(panel.navIds(), (std::vector<std::string> { "default", "cover", "title" }));
    EXPECT_EQ(vm.navModel()->items()[1].labelKey, "textpanel.category.cover");
    EXPECT_EQ(vm.selectedCategoryId(), QStringLiteral("default"));
    ASSERT_EQ(vm.gridModel()->rowCount(), 15);
    const auto& plain = vm.gridModel()->rows()[0];
    EXPECT_EQ(plain.displayName, QStringLiteral("textpanel.default.plain"));
    EXPECT_EQ(plain.styleType, 7);
    EXPECT_TRUE(plain.previewUrl.endsWith(QStringLiteral("DefaultText/plain_text.png"))) << plain.previewUrl.toStdString();
    EXPECT_EQ(vm.emptyText(), QString());
    panel.settle();
    EXPECT_EQ(panel.client->fetches, 1);
    EXPECT_EQ(panel.client->lastBuiltinNames, (std::vector<std::string> { "Cover", "Title" }));
    EXPECT_EQ(log.count("online text templates unavailable, keeping cache"), 1);
    EXPECT_FALSE(fs::exists(panel.cache.path() / "library.json"));

    QSignalSpy selection(&vm, &TextPanelViewModel::selectionChanged);
    vm.selectCategory("cover");
    EXPECT_EQ(selection.count(), 1);
    EXPECT_EQ(panel.gridMd5s(), QStringList({ "b1", "b2" }));
    EXPECT_NEAR(panel.row("b1").previewAspect, 16.0 / 9.0, 1e-9);
    EXPECT_EQ(panel.row("b2").previewAspect, 0.0); // no picture on disk: still listed, no aspect
    EXPECT_EQ(QSettings().value(TextPanelViewModel::kLastCategoryKey).toString(), QStringLiteral("cover"));
    vm.selectCategory("cover");
    vm.selectCategory("online:nope");
    EXPECT_EQ(selection.count(), 1);
    EXPECT_EQ(QSettings().value(TextPanelViewModel::kLastCategoryKey).toString(), QStringLiteral("cover"));
}

TEST(TextPanelCategories, ServiceLibraryIsMergedCachedAndSelectedWhenItArrives)
{
    IsolatedUserFolders user;
    QSettings().setValue(TextPanelViewModel::kLastCategoryKey, QStringLiteral("online:c1"));
    TextPanelUnderTest panel;
    panel.answer = onlineLibrary();
    auto& vm = panel.start();
    EXPECT_EQ(vm.selectedCategoryId(), QStringLiteral("default")); // waiting for the library
    QSignalSpy selection(&vm, &TextPanelViewModel::selectionChanged);
    panel.settle();
    EXPECT_EQ(selection.count(), 1);
    EXPECT_EQ(vm.selectedCategoryId(), QStringLiteral("online:c1"));
    // The mirror and the empty category are not listed.
    EXPECT_EQ(panel.navIds(), (std::vector<std::string> { "default", "cover", "title", "online:c1" }));
    EXPECT_EQ(vm.navModel()->items()[3].labelKey, "");
    EXPECT_EQ(panel.gridMd5s(), QStringList({ "on1", "on2", "on3" }));
    EXPECT_TRUE(panel.row("on1").needsDownload);
    EXPECT_FALSE(panel.row("on1").manualDownload);
    EXPECT_TRUE(panel.row("on1").previewUrl.isEmpty()); // no thumbnail on disk yet
    // The cache holds every category, the empty one too.
    std::ifstream in(panel.cache.path() / "library.json");
    const std::string cached((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto back = texttpl::libraryFromJson(cached);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->categories.size(), 3u);
    // Thumbnails and prefetch: the selected category first.
    ASSERT_FALSE(panel.client->thumbnailLists.empty());
    const auto& thumbs = panel.client->thumbnailLists.back();
    ASSERT_EQ(thumbs.size(), 2u); // on3 has no thumbnail address
    EXPECT_EQ(thumbs[0].first, "on1");
    ASSERT_FALSE(panel.client->prefetches.empty());
    EXPECT_EQ(panel.client->prefetches.back(), (std::vector<std::string> { "on1", "on2", "on3" }));
    // The selection arrived with the library: the settings were not written by it.
    EXPECT_EQ(QSettings().value(TextPanelViewModel::kLastCategoryKey).toString(), QStringLiteral("online:c1"));
}

TEST(TextPanelCategories, CacheIsShownAtOnceAndFailedCategoriesKeepTheirMaterials)
{
    IsolatedUserFolders user;
    QSettings().setValue(TextPanelViewModel::kLastCategoryKey, QStringLiteral("online:c1"));
    TextPanelUnderTest panel;
    writeText(panel.cache.path() / "library.json", texttpl::libraryToJson(onlineLibrary()));
    writeText(panel.cache.path() / "thumbs" / "on2.png", "");
    texttpl::Library refreshed = onlineLibrary();
    refreshed.materials["c1"].clear();
    refreshed.failedCategoryIds = { "c1" };
    panel.answer = refreshed;
    auto& vm = panel.start();
    EXPECT_EQ(vm.selectedCategoryId(), QStringLiteral("online:c1")); // from the cache, at once
    EXPECT_FALSE(panel.row("on2").previewUrl.isEmpty()); // a thumbnail on disk is shown
    const auto firstThumbs = panel.client->thumbnailLists.back();
    for (const auto& [md5, address] : firstThumbs)
        EXPECT_NE(md5, "on2"); // never fetched again
    panel.settle();
    EXPECT_EQ(panel.gridMd5s(), QStringList({ "on1", "on2", "on3" }));
    std::ifstream in(panel.cache.path() / "library.json");
    const std::string cached((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(texttpl::libraryFromJson(cached)->materials.at("c1").size(), 3u);

    // A broken cache is ignored with a warning.
    TextPanelUnderTest broken;
    writeText(broken.cache.path() / "library.json", R"({"categories":[{"unique_id":5}]})");
    LogCapture log;
    broken.start();
    EXPECT_EQ(log.count("ignoring unreadable online library cache"), 1);
    EXPECT_EQ(broken.navIds().size(), 3u);
}

TEST(TextPanelDownloads, ProgressRefreshesOneRowAndPrefetchStopsAfterThreeFailures)
{
    IsolatedUserFolders user;
    QSettings().setValue(TextPanelViewModel::kLastCategoryKey, QStringLiteral("online:c1"));
    TextPanelUnderTest panel;
    panel.answer = onlineLibrary();
    auto& vm = panel.start();
    panel.settle();
    QSignalSpy changed(vm.gridModel(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(vm.gridModel(), &QAbstractItemModel::modelReset);
    panel.client->progress("on2", 40);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(panel.row("on2").downloadProgress, 40);
    EXPECT_FALSE(panel.row("on2").downloading); // background downloads never show as downloading
    EXPECT_EQ(reset.count(), 0);

    // Two failures, a success, two failures: no stop.
    LogCapture log;
    panel.client->finish("on1", false);
    panel.client->finish("on2", false);
    panel.client->finish("on3", true);
    EXPECT_EQ(panel.row("on3").needsDownload, false);
    panel.client->finish("on1", false);
    panel.client->finish("on2", false);
    EXPECT_FALSE(vm.prefetchStopped());
    EXPECT_TRUE(panel.row("on1").manualDownload); // a failed background download waits for the user
    panel.client->finish("on9", false);
    EXPECT_TRUE(vm.prefetchStopped());
    EXPECT_EQ(log.count("3 background downloads failed in a row"), 1);
    EXPECT_EQ(panel.client->cancels, 1);
    const std::size_t lists = panel.client->prefetches.size();
    vm.selectCategory("default");
    vm.selectCategory("online:c1");
    EXPECT_EQ(panel.client->prefetches.size(), lists); // no prefetch list any more
    EXPECT_TRUE(panel.row("on2").manualDownload);
}

TEST(TextPanelCategories, SelectedOnlineCategoryGoneFallsBackToDefault)
{
    IsolatedUserFolders user;
    QSettings().setValue(TextPanelViewModel::kLastCategoryKey, QStringLiteral("online:c1"));
    TextPanelUnderTest panel;
    writeText(panel.cache.path() / "library.json", texttpl::libraryToJson(onlineLibrary()));
    texttpl::Library without;
    without.categories = { { "c9", "Other", 0, "" } };
    without.materials["c9"] = { { "u9", "on9", "Other", "", 0, "{}" } };
    panel.answer = without;
    auto& vm = panel.start();
    EXPECT_EQ(vm.selectedCategoryId(), QStringLiteral("online:c1"));
    QSignalSpy selection(&vm, &TextPanelViewModel::selectionChanged);
    panel.settle();
    EXPECT_EQ(selection.count(), 1);
    EXPECT_EQ(vm.selectedCategoryId(), QStringLiteral("default"));
    EXPECT_EQ(vm.gridModel()->rowCount(), 15);
}

} // namespace
} // namespace kx::test
