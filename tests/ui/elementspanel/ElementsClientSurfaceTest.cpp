// The offline elements client: every request answers "offline" later on the caller's thread, never
// inside the call, and nothing reaches a context that is gone. The surface test names every member
// the Elements tab calls with the signature it calls it with, so a drift fails to compile.
#include "ElementsPanelTestSupport.h"

#include "service/ElementsClient.h"
#include "support/LogCapture.h"

using namespace kx;
using namespace kx::test;

namespace {

TEST(ElementsClientSurface, MembersTheElementsTabCalls)
{
    using C = ElementsClient;
    static_assert(std::is_same_v<decltype(&C::fetchCategories), void (C::*)(QObject*, C::CategoriesCallback)>);
    static_assert(std::is_same_v<decltype(&C::fetchAggregation), void (C::*)(QObject*, int, C::AggregationCallback)>);
    static_assert(std::is_same_v<decltype(&C::fetchCategoryMaterials),
        void (C::*)(QObject*, const QString&, int, C::PageCallback)>);
    static_assert(
        std::is_same_v<decltype(&C::fetchMaterialDetail), void (C::*)(QObject*, const QString&, C::DetailCallback)>);
    static_assert(std::is_same_v<decltype(&C::search), void (C::*)(QObject*, const QString&, int, C::PageCallback)>);
    static_assert(std::is_same_v<decltype(&C::startDownload),
        void (C::*)(const ElementsMaterial&, const std::filesystem::path&)>);
    static_assert(std::is_same_v<decltype(&C::startAuxDownload),
        void (C::*)(const QString&, const QString&, const std::filesystem::path&)>);
    static_assert(std::is_same_v<decltype(&C::reportApply), void (C::*)(const QString&)>);
    static_assert(std::is_same_v<decltype(&C::fileDownloadProgress), void (C::*)(const QString&, int)>);
    static_assert(
        std::is_same_v<decltype(&C::fileDownloadFinished), void (C::*)(const QString&, bool, const QString&)>);
    static_assert(std::is_same_v<decltype(&C::auxDownloadFinished), void (C::*)(const QString&, bool, const QString&)>);
    SUCCEED();
}

TEST(ElementsClientOffline, AnswersFailLaterAndNeverReachAGoneContext)
{
    ElementsClient client;
    auto context = std::make_unique<QObject>();
    int categories = 0;
    int failures = 0;
    client.fetchCategories(context.get(), [&](std::vector<ElementsCategory> list, bool ok) {
        ++categories;
        failures += !ok && list.empty();
    });
    client.fetchAggregation(context.get(), 1, [&](ElementsAggregationPage, bool ok) { failures += !ok; });
    client.fetchCategoryMaterials(context.get(), "c", 1, [&](ElementsMaterialPage, bool ok) { failures += !ok; });
    client.search(context.get(), "k", 1, [&](ElementsMaterialPage, bool ok) { failures += !ok; });
    client.fetchMaterialDetail(
        context.get(), "m", [&](std::optional<ElementsMaterial> m, bool ok) { failures += !ok && !m; });
    EXPECT_EQ(categories, 0); // never inside the call
    processEvents();
    EXPECT_EQ(categories, 1);
    EXPECT_EQ(failures, 5);

    client.fetchCategories(context.get(), [&](std::vector<ElementsCategory>, bool) { ++categories; });
    context.reset();
    processEvents();
    EXPECT_EQ(categories, 1);

    QSignalSpy finished(&client, &ElementsClient::fileDownloadFinished);
    QSignalSpy aux(&client, &ElementsClient::auxDownloadFinished);
    client.startDownload(makeMaterial("m1"), "/nonexistent/m1.png");
    LogCapture log;
    client.startAuxDownload("", "https://cdn.invalid/a.png", "/nonexistent/a.png");
    EXPECT_EQ(log.count("ElementsClient: aux download needs both a job key and a url"), 1);
    client.startAuxDownload("key", "https://cdn.invalid/a.png", "/nonexistent/a.png");
    processEvents();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toString(), "m1");
    EXPECT_FALSE(finished.at(0).at(1).toBool());
    ASSERT_EQ(aux.count(), 1);
    EXPECT_FALSE(aux.at(0).at(1).toBool());
}

} // namespace
