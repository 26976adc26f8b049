// Catalogue loading of the Elements tab: refresh by age, out-of-order overview pages, category
// pages and their failures, search debounce and stale answers, loading flags and retry.
#include "ElementsPanelTestSupport.h"

#include "support/LogCapture.h"
#include "ui/editor/resource/elements/data/ElementsCache.h"

#include <QTest>

using namespace kx;
using namespace kx::test;

namespace {

class ElementsLoadingTest : public ElementsPanelFixture { };

TEST_F(ElementsLoadingTest, RefreshRefetchesTheOverviewOnlyWhenItsFileIsADayOld)
{
    struct Case {
        std::int64_t age;
        int overviewRequests;
    };
    // A stamp exactly a day old is still fresh; one second older is stale.
    for (const Case c : { Case { 86'399, 0 }, Case { 86'400, 0 }, Case { 86'401, 1 } }) {
        SCOPED_TRACE(c.age);
        vm.reset();
        folders.reset(); // the old folders restore the environment before the new ones take it
        folders = std::make_unique<IsolatedUserFolders>();
        make();
        // Seed the overview file stamped `age` seconds before now, then start again.
        answerStartup({ makeCategory("c1", "Sticker", 0) }, { makeRow("c1", makeMaterials("a", 2)) });
        vm->cache().saveAggregation(vm->aggregationRows(), now - c.age);
        make();
        EXPECT_EQ(client->categoryFetches, 1); // the category list always refetches
        EXPECT_EQ(client->aggregationFetches, c.overviewRequests);
        // The cached overview shows at once, offline.
        EXPECT_EQ(vm->aggregationRows().size(), 1u);
        EXPECT_EQ(vm->aggregationLoadedThrough(), 1);
        if (c.overviewRequests) // a shown overview is refreshed by replacing page 1 alone
            EXPECT_EQ(client->heldAggregation(1), 1);
    }
}

TEST_F(ElementsLoadingTest, OverviewPagesJoinInPageOrderWhenAnsweredOutOfOrder)
{
    make();
    EXPECT_EQ(client->heldAggregation(1), 1); // an empty overview asks for two pages at once
    EXPECT_EQ(client->heldAggregation(2), 1);
    EXPECT_TRUE(vm->loading());
    ASSERT_TRUE(client->answerCategories(
        { makeCategory("c1", "Sticker", 0), makeCategory("c2", "Sticker", 1), makeCategory("c3", "Sticker", 2) }));
    LogCapture log;
    ASSERT_TRUE(client->answerAggregation(2, makeAggregation({ makeRow("c2", makeMaterials("b", 1)) }, 2, 3)));
    EXPECT_TRUE(vm->aggregationRows().empty()); // page 2 waits for page 1
    EXPECT_EQ(vm->aggregationLoadedThrough(), 0);
    ASSERT_TRUE(client->answerAggregation(1, makeAggregation({ makeRow("c1", makeMaterials("a", 1)) }, 1, 3)));
    ASSERT_EQ(vm->aggregationRows().size(), 2u);
    EXPECT_EQ(vm->aggregationRows()[0].unique_id, "c1");
    EXPECT_EQ(vm->aggregationRows()[1].unique_id, "c2");
    EXPECT_EQ(vm->aggregationLoadedThrough(), 2);
    EXPECT_EQ(log.count("elements: aggregation page 1 landed -> 2 rows loaded (through page 2) of 3 total"), 1);
    EXPECT_EQ(sectionIds(), (std::vector<std::string> { "c1", "c2" }));
    EXPECT_FALSE(vm->loading());

    // The next page appends a section without rebuilding the shown ones.
    auto* firstModel = vm->sectionModel()->itemModelAt(0);
    vm->loadMoreSections();
    vm->loadMoreSections(); // ignored while page 3 is in flight
    EXPECT_EQ(client->heldAggregation(3), 1);
    EXPECT_TRUE(vm->sectionsLoadingMore());
    ASSERT_TRUE(client->answerAggregation(3, makeAggregation({ makeRow("c3", makeMaterials("c", 1)) }, 3, 3)));
    EXPECT_EQ(sectionIds(), (std::vector<std::string> { "c1", "c2", "c3" }));
    EXPECT_EQ(vm->sectionModel()->itemModelAt(0), firstModel);
    vm->loadMoreSections(); // everything is loaded
    EXPECT_EQ(client->aggregationFetches, 3);
}

TEST_F(ElementsLoadingTest, AnEmptyOfflineOverviewFailsAndRetryAsksForBothPagesAgain)
{
    make();
    ASSERT_TRUE(client->answerCategories({}, false));
    ASSERT_TRUE(client->answerAggregation(1, {}, false));
    ASSERT_TRUE(client->answerAggregation(2, {}, false));
    EXPECT_TRUE(vm->loadFailed());
    EXPECT_FALSE(vm->loading());
    vm->retryLoad();
    EXPECT_FALSE(vm->loadFailed());
    EXPECT_TRUE(vm->loading());
    EXPECT_EQ(client->heldAggregation(1), 1);
    EXPECT_EQ(client->heldAggregation(2), 1);
    EXPECT_EQ(client->categoryFetches, 2); // no categories yet: refetched too
    // Leaving a failed surface hides its mark.
    ASSERT_TRUE(client->answerAggregation(1, {}, false));
    EXPECT_TRUE(vm->loadFailed());
    vm->selectCategory("favorites");
    EXPECT_FALSE(vm->loadFailed());
}

TEST_F(ElementsLoadingTest, CategoryPagesLoadFromCacheOrServiceAndAppend)
{
    make();
    answerStartup(
        { makeCategory("cat", "Sticker", 0, {}, false, true, 100), makeCategory("cached", "Sticker", 1) }, {});
    // A fresh cached first page shows at once without a request.
    vm->cache().saveCategoryPage("cached", makePage(makeMaterials("k", 2), 1, 5), now - 10);
    vm->selectCategory("cached");
    EXPECT_EQ(client->categoryPageFetches, 0);
    EXPECT_EQ(gridIds(), (std::vector<std::string> { "k0", "k1" }));
    EXPECT_TRUE(vm->canLoadMore());

    vm->selectCategory("cat");
    EXPECT_TRUE(vm->loading());
    vm->loadMore(); // a second request while page 1 is in flight sends nothing
    EXPECT_EQ(client->heldCategoryPage("cat", 1), 1);
    ASSERT_TRUE(client->answerCategoryPage("cat", 1, makePage(makeMaterials("p1-", 2), 1, 6)));
    EXPECT_FALSE(vm->loading());
    EXPECT_TRUE(vm->canLoadMore());
    QSignalSpy resets(vm->gridModel(), &QAbstractItemModel::modelReset);
    vm->loadMore();
    EXPECT_TRUE(vm->loadingMore());
    ASSERT_TRUE(client->answerCategoryPage("cat", 2, makePage(makeMaterials("p2-", 2), 2, 6)));
    EXPECT_EQ(resets.count(), 0); // later pages append
    EXPECT_EQ(gridIds().size(), 4u);

    // A failed page 3 leaves pages 1 and 2 shown and asks for page 3 again.
    vm->loadMore();
    ASSERT_TRUE(client->answerCategoryPage("cat", 3, {}, false));
    EXPECT_FALSE(vm->loadFailed());
    EXPECT_EQ(gridIds().size(), 4u);
    vm->loadMore();
    EXPECT_EQ(client->heldCategoryPage("cat", 3), 1);
    // Page 1 was cached for the next start.
    EXPECT_TRUE(vm->cache().loadCategoryPage("cat", 86'400, now).has_value());
}

TEST_F(ElementsLoadingTest, AFailedFirstCategoryPageMarksItsSurfaceUntilRetried)
{
    make();
    answerStartup({ makeCategory("cat", "Sticker", 0) }, {});
    vm->selectCategory("cat");
    ASSERT_TRUE(client->answerCategoryPage("cat", 1, {}, false));
    EXPECT_TRUE(vm->loadFailed());
    EXPECT_FALSE(vm->loading());
    vm->retryLoad();
    EXPECT_FALSE(vm->loadFailed());
    ASSERT_TRUE(client->answerCategoryPage("cat", 1, makePage(makeMaterials("m", 1), 1, 1)));
    EXPECT_EQ(gridIds(), (std::vector<std::string> { "m0" }));
    EXPECT_FALSE(vm->canLoadMore());
}

TEST_F(ElementsLoadingTest, SearchIsDebouncedAndOnlyTheLatestQueryUpdatesTheGrid)
{
    make();
    answerStartup({ makeCategory("cat", "Sticker", 0) }, {});
    vm->setSearchText(" sta ");
    vm->setSearchText("star ");
    EXPECT_EQ(vm->searchKeyword(), "star");
    EXPECT_TRUE(vm->loading());
    EXPECT_FALSE(vm->searchResultsVisible());
    QTRY_COMPARE(client->searchFetches, 1);
    QTest::qWait(50);
    EXPECT_EQ(client->searchFetches, 1); // one request, for the longer text, page 1
    ASSERT_EQ(client->searchRequests.count({ "star", 1 }), 1u);

    // A new query makes the held answer stale.
    vm->setSearchText("moon");
    ASSERT_TRUE(client->answerSearch("star", 1, makePage(makeMaterials("s", 2), 1, 2)));
    EXPECT_TRUE(gridIds().empty());
    QTRY_COMPARE(client->searchFetches, 2);
    ASSERT_TRUE(client->answerSearch("moon", 1, makePage(makeMaterials("m", 2), 1, 3)));
    EXPECT_EQ(gridIds(), (std::vector<std::string> { "m0", "m1" }));
    EXPECT_TRUE(vm->searchResultsVisible());
    EXPECT_EQ(vm->searchResultCount(), 3);
    EXPECT_TRUE(vm->canLoadMore());
    vm->loadMore();
    EXPECT_TRUE(vm->loadingMore());
    ASSERT_TRUE(client->answerSearch("moon", 2, makePage({ makeMaterial("m2") }, 2, 3)));
    EXPECT_EQ(gridIds().size(), 3u);
    EXPECT_FALSE(vm->canLoadMore());

    // An answer after the query was cleared changes nothing; the selected entry shows again.
    vm->selectCategory("favorites");
    vm->setSearchText("sun");
    QTRY_COMPARE(client->searchFetches, 4);
    vm->setSearchText("");
    ASSERT_TRUE(client->answerSearch("sun", 1, makePage(makeMaterials("x", 1), 1, 1)));
    EXPECT_TRUE(gridIds().empty());
    EXPECT_EQ(vm->currentSurface(), "favorites");
}

TEST_F(ElementsLoadingTest, AFailedFirstSearchPageFailsTheSearchSurface)
{
    make();
    answerStartup({}, {});
    vm->setSearchText("x");
    QTRY_COMPARE(client->searchFetches, 1);
    ASSERT_TRUE(client->answerSearch("x", 1, {}, false));
    EXPECT_TRUE(vm->loadFailed());
    vm->retryLoad();
    EXPECT_FALSE(vm->loadFailed());
    EXPECT_EQ(client->searchFetches, 2);
}

TEST_F(ElementsLoadingTest, TheOfflineClientAnswersQueuedAndTheCacheStillShows)
{
    // The program's client: every request fails later, never inside the call.
    make();
    answerStartup({ makeCategory("c1", "Sticker", 0) }, { makeRow("c1", makeMaterials("a", 2)) });
    vm.reset();
    elements::ElementsPanelOptions o;
    o.nowSecs = [this] { return now; };
    elements::ElementsPanelViewModel offline(nullptr, std::move(o));
    EXPECT_TRUE(offline.loading() || !offline.aggregationRows().empty());
    processEvents();
    EXPECT_FALSE(offline.loadFailed());
    EXPECT_EQ(offline.categories().size(), 1u);
    ASSERT_EQ(offline.sectionModel()->rowCount(), 1);
    EXPECT_EQ(offline.sectionModel()->sections()[0].sectionId, "c1");
}

} // namespace
