// Favourites and the user's own elements: starring across grid and sections, the import filter,
// file imports with rejection, saved cutouts imported off the GUI thread, single and batch removal,
// and activation offline with an empty network answer.
#include "ElementsPanelTestSupport.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "utils/Paths.h"

#include <QFile>
#include <QImage>
#include <QTest>

using namespace kx;
using namespace kx::test;

namespace {

class ElementsFavoritesLocalTest : public ElementsPanelFixture {
protected:
    TempDir sources;

    QUrl picture(const QString& name)
    {
        const auto path = sources.path() / name.toStdString();
        QFile f(toQString(path));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        if (name.endsWith(".svg", Qt::CaseInsensitive)) {
            f.write(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 4 4"/>)");
        } else {
            f.close();
            QImage image(8, 8, QImage::Format_RGB32);
            image.fill(Qt::blue);
            image.save(toQString(path), "PNG");
        }
        return QUrl::fromLocalFile(toQString(path));
    }
};

TEST_F(ElementsFavoritesLocalTest, StarringUpdatesGridSectionsAndTheFavoritesGrid)
{
    make();
    auto a = makeMaterial("a");
    auto b = makeMaterial("b");
    vm->usageStore().recordUse(a, 100);
    answerStartup({ makeCategory("c", "Sticker", 0) }, { makeRow("c", { a, b }) });
    vm->toggleFavorite("a");
    now += 10;
    vm->toggleFavorite("b");
    EXPECT_TRUE(vm->usageStore().isFavorite("a"));
    // Every section's tile of "a" carries the star (Recently and the category row).
    for (const auto& section : vm->sectionModel()->sections()) {
        const auto& items = section.itemModel->items();
        const auto it = std::find_if(items.begin(), items.end(), [](const auto& r) { return r.itemId == "a"; });
        ASSERT_NE(it, items.end()) << section.sectionId;
        EXPECT_TRUE(it->favorited) << section.sectionId;
    }
    vm->selectCategory("favorites");
    EXPECT_EQ(gridIds(), (std::vector<std::string> { "b", "a" })); // newest favourite first
    vm->toggleFavorite("b");
    EXPECT_EQ(gridIds(), (std::vector<std::string> { "a" }));
    LogCapture log;
    vm->toggleFavorite("zzz");
    EXPECT_EQ(log.count("elements: favourite toggle for unknown item 'zzz'"), 1);
    // Kept across starts, offline.
    vm.reset();
    make();
    vm->selectCategory("favorites");
    EXPECT_EQ(gridIds(), (std::vector<std::string> { "a" }));
}

TEST_F(ElementsFavoritesLocalTest, ImportFilterAndFileImports)
{
    make();
    EXPECT_EQ(vm->importNameFilters(), QStringList { "Elements (*.svg *.png *.jpg *.jpeg *.gif *.webp)" });
    vm->selectCategory("local");
    QSignalSpy rejected(vm.get(), &elements::ElementsPanelViewModel::importRejected);
    LogCapture log;
    vm->importLocalFiles({ picture("one.PNG"), picture("two.bmp"), QUrl("https://example.invalid/x.png") });
    EXPECT_EQ(log.count("elements: imported 1 of 3 element file(s)"), 1);
    EXPECT_EQ(rejected.count(), 0);
    vm->importLocalFiles({ picture("bad.bmp") });
    EXPECT_EQ(log.count("elements: rejected all 1 import candidate(s)"), 1);
    EXPECT_EQ(rejected.count(), 1);
    vm->importLocalFiles({});
    EXPECT_EQ(rejected.count(), 1);
    vm->importLocalFiles({ picture("shape.svg") });
    const auto ids = gridIds();
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids[0], elements::kLocalImportItemId); // the import tile stays in front
    EXPECT_EQ(QString::fromStdString(ids[1]), vm->localStore().items()[0].unique_id); // newest first
    // A local element is ready from its own file, without the service.
    QSignalSpy ready(vm.get(), &elements::ElementsPanelViewModel::elementReady);
    vm->activateItem(QString::fromStdString(ids[1]));
    ASSERT_EQ(ready.count(), 1);
    EXPECT_TRUE(client->applied.empty());
}

TEST_F(ElementsFavoritesLocalTest, RemovalSingleAndBatchWithoutResettingTheGrid)
{
    make();
    vm->selectCategory("local");
    vm->importLocalFiles({ picture("a.png"), picture("b.png"), picture("c.png"), picture("d.png") });
    std::vector<QString> ids;
    for (const auto& m : vm->localStore().items())
        ids.push_back(m.unique_id);
    ASSERT_EQ(ids.size(), 4u);
    vm->toggleFavorite(ids[0]);
    vm->activateItem(ids[0]);
    QSignalSpy resets(vm->gridModel(), &QAbstractItemModel::modelReset);
    vm->removeLocalItem(ids[0]);
    EXPECT_FALSE(vm->usageStore().isFavorite(ids[0])); // leaves Favorites and Recently too
    EXPECT_TRUE(vm->usageStore().recent(-1).empty());
    EXPECT_EQ(gridIds().size(), 4u);
    LogCapture log;
    vm->removeLocalItems({ ids[1], "not-local", ids[2], ids[3] });
    EXPECT_EQ(log.count("elements: batch remove requested for non-local item 'not-local'"), 1);
    EXPECT_EQ(log.count("elements: batch-removed 3 local item(s)"), 1);
    EXPECT_EQ(gridIds(), (std::vector<std::string> { elements::kLocalImportItemId }));
    EXPECT_EQ(resets.count(), 0);
    vm->removeLocalItem("nope");
    EXPECT_EQ(log.count("elements: remove requested for non-local item 'nope'"), 1);
}

TEST_F(ElementsFavoritesLocalTest, SavedCutoutIsImportedOnThePoolOrLoggedWhenGone)
{
    make();
    vm->selectCategory("local");
    const QString cutout = picture("cutout.png").toLocalFile();
    vm->importCutout(cutout);
    EXPECT_TRUE(vm->localStore().items().empty()); // not inside the call
    QTRY_COMPARE(vm->localStore().items().size(), std::size_t(1));
    EXPECT_EQ(gridIds().size(), 2u);
    LogCapture log;
    vm->importCutout(toQString(sources.path() / "gone.png"));
    QTRY_COMPARE(log.count("elements: failed to import cutout"), 1);
    EXPECT_EQ(vm->localStore().items().size(), 1u);
}

TEST_F(ElementsFavoritesLocalTest, OfflineActivationShowsCacheFavoritesRecentAndLocal)
{
    // A first start online fills the cache and the stores.
    make();
    auto a = makeMaterial("a");
    answerStartup({ makeCategory("c", "Sticker", 0, "Stickers") }, { makeRow("c", { a }) });
    vm->toggleFavorite("a");
    vm->usageStore().recordUse(a, 5);
    vm->importLocalFiles({ picture("l.png") });
    // The next start, two days later, gets an empty network answer for everything.
    vm.reset();
    now += 2 * 86'400;
    make();
    ASSERT_TRUE(client->answerCategories({}, false));
    ASSERT_TRUE(client->answerAggregation(1, {}, false));
    EXPECT_FALSE(vm->loadFailed()); // the cached overview stays
    EXPECT_EQ(vm->categories().size(), 1u);
    EXPECT_EQ(sectionIds(), (std::vector<std::string> { "recently", "c" }));
    vm->selectCategory("favorites");
    EXPECT_EQ(gridIds(), (std::vector<std::string> { "a" }));
    vm->selectCategory("recently");
    EXPECT_EQ(gridIds(), (std::vector<std::string> { "a" }));
    vm->selectCategory("local");
    EXPECT_EQ(gridIds().size(), 2u);
}

} // namespace
