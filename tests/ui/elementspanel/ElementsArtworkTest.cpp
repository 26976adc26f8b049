// Artwork of the Elements tab: the prefetch limit and retry schedule, activation (on disk, through
// details and download, joining a running prefetch, failing), mockup composites baked off the GUI
// thread from a generated manifest, and the details card.
#include "ElementsPanelTestSupport.h"

#include "support/LogCapture.h"
#include "utils/Paths.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace kx;
using namespace kx::test;

namespace {

const char* kRectSvg
    = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><rect width="10" height="10" fill="#000"/></svg>)";

QByteArray mockupManifest(bool withBitmap)
{
    QJsonArray elements;
    elements.append(QJsonObject { { "type", 0 }, { "uuid", "slot" }, { "centerX", 50 }, { "centerY", 50 },
        { "width", 60 }, { "height", 60 }, { "svg", kRectSvg } });
    elements.append(QJsonObject { { "type", 1 }, { "uuid", "deco" }, { "centerX", 50 }, { "centerY", 90 },
        { "width", 100 }, { "height", 20 }, { "svg", kRectSvg } });
    if (withBitmap)
        elements.append(QJsonObject { { "type", 2 }, { "uuid", "bmp" }, { "centerX", 10 }, { "centerY", 10 },
            { "width", 20 }, { "height", 20 }, { "src", "https://cdn.invalid/bmp.png" } });
    return QJsonDocument(QJsonObject { { "width", 100 }, { "height", 100 }, { "elements", elements } }).toJson();
}

class ElementsArtworkTest : public ElementsPanelFixture {
protected:
    // Shows `materials` as the grid of category "c".
    void showCategory(std::vector<ElementsMaterial> materials)
    {
        make();
        answerStartup({ makeCategory("c", "Sticker", 0) }, {});
        const int n = static_cast<int>(materials.size());
        vm->selectCategory("c");
        ASSERT_TRUE(client->answerCategoryPage("c", 1, makePage(std::move(materials), 1, n)));
    }
    void writeAsset(const ElementsMaterial& m, const QByteArray& bytes)
    {
        const auto path = vm->usableAssetPath(m);
        std::filesystem::create_directories(path.parent_path());
        QFile f(toQString(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    const elements::ElementsItemRow& row(const std::string& id)
    {
        return vm->gridModel()->items().at(vm->gridModel()->indexOf(id));
    }
};

TEST_F(ElementsArtworkTest, PrefetchKeepsAtMostEightInFlightAndRetriesTwice)
{
    showCategory(makeMaterials("s", 12, "svg"));
    for (int i = 0; i < 12; ++i)
        vm->ensureThumbnailDownloaded(QStringLiteral("s%1").arg(i));
    vm->ensureThumbnailDownloaded("s0"); // seen already: not queued again
    EXPECT_EQ(client->downloads.size(), 8u);
    EXPECT_EQ(vm->prefetchInFlightCount(), 8);
    EXPECT_EQ(vm->prefetchQueueDepth(), 4);

    client->finishDownload("s0", true, "<svg/>");
    EXPECT_EQ(client->downloads.size(), 9u); // a finished one lets the next start
    EXPECT_EQ(vm->prefetchInFlightCount(), 8);
    EXPECT_FALSE(row("s0").needsDownload);
    EXPECT_EQ(row("s0").thumbnailUrl.rfind("file://", 0), 0u);

    // A failing prefetch retries twice (after 1x and 2x the base delay), then is given up until a
    // tile asks again.
    client->finishDownload("s1", false);
    const auto countFor = [&](const QString& id) {
        return std::count_if(client->downloads.begin(), client->downloads.end(),
            [&](const auto& d) { return d.material.unique_id == id; });
    };
    QTRY_COMPARE(countFor("s1"), 2);
    client->finishDownload("s1", false);
    QTRY_COMPARE(countFor("s1"), 3);
    client->finishDownload("s1", false);
    QTest::qWait(60);
    EXPECT_EQ(countFor("s1"), 3);
    vm->ensureThumbnailDownloaded("s1");
    QTRY_COMPARE(countFor("s1"), 4);
}

TEST_F(ElementsArtworkTest, ActivationJoinsARunningPrefetchAndAnnouncesOnce)
{
    showCategory({ makeMaterial("s", "svg") });
    vm->ensureThumbnailDownloaded("s");
    ASSERT_EQ(client->downloads.size(), 1u);
    QSignalSpy ready(vm.get(), &elements::ElementsPanelViewModel::elementReady);
    vm->activateItem("s");
    EXPECT_TRUE(row("s").downloading);
    EXPECT_EQ(client->detailFetches, 0); // joins the running download
    client->finishDownload("s", true, "<svg/>");
    ASSERT_EQ(ready.count(), 1);
    EXPECT_EQ(ready.at(0).at(0).toString(), "s");
    EXPECT_FALSE(row("s").downloading);
    EXPECT_EQ(client->applied, (std::vector<QString> { "s" }));
    // The element moved to the top of Recently.
    ASSERT_FALSE(vm->sectionModel()->sections().empty());
    EXPECT_EQ(vm->sectionModel()->sections()[0].sectionId, "recently");
}

TEST_F(ElementsArtworkTest, ActivationFetchesDetailsThenDownloadsOrFails)
{
    showCategory({ makeMaterial("p1"), makeMaterial("p2"), makeMaterial("p3") });
    QSignalSpy ready(vm.get(), &elements::ElementsPanelViewModel::elementReady);
    QSignalSpy failed(vm.get(), &elements::ElementsPanelViewModel::elementFailed);
    vm->activateItem("p1");
    vm->activateItem("p2");
    vm->activateItem("p3");
    ASSERT_TRUE(client->answerDetail("p1", makeMaterial("p1")));
    ASSERT_TRUE(client->answerDetail("p2", std::nullopt, false));
    auto noUrl = makeMaterial("p3");
    noUrl.download_url.clear();
    ASSERT_TRUE(client->answerDetail("p3", noUrl));
    EXPECT_EQ(failed.count(), 2);
    EXPECT_FALSE(row("p2").downloading);
    ASSERT_EQ(client->downloads.size(), 1u);
    // A failed download then a successful retry.
    client->finishDownload("p1", false);
    EXPECT_EQ(failed.count(), 3);
    vm->activateItem("p1");
    ASSERT_TRUE(client->answerDetail("p1", makeMaterial("p1")));
    client->finishDownload("p1", true, "png");
    ASSERT_EQ(ready.count(), 1);
    EXPECT_EQ(
        std::filesystem::path(ready.at(0).at(1).toString().toStdString()), vm->usableAssetPath(makeMaterial("p1")));
    // On disk: ready at once, without a request.
    const int requests = client->totalRequests();
    vm->activateItem("p1");
    EXPECT_EQ(ready.count(), 2);
    EXPECT_EQ(client->totalRequests(), requests);
    LogCapture log;
    vm->activateItem("unknown");
    EXPECT_EQ(log.count("elements: activate requested for unknown item 'unknown'"), 1);
}

TEST_F(ElementsArtworkTest, MockupCompositeIsBakedOffTheGuiThreadBeforeTheElementIsReady)
{
    auto frame = makeMaterial("fr", "flowframe", "frame");
    showCategory({ frame });
    QSignalSpy ready(vm.get(), &elements::ElementsPanelViewModel::elementReady);
    vm->activateItem("fr");
    ASSERT_TRUE(client->answerDetail("fr", frame));
    client->finishDownload("fr", true, mockupManifest(true));
    // The embedded bitmap is fetched first; its failure still lets the composite be baked.
    ASSERT_EQ(client->auxDownloads.size(), 1u);
    EXPECT_EQ(client->auxDownloads[0].second, "https://cdn.invalid/bmp.png");
    EXPECT_EQ(ready.count(), 1); // announced: the manifest is the element's file
    emit client->auxDownloadFinished(client->auxDownloads[0].first, false, "offline");
    QTRY_COMPARE(vm->mockupBakesRunning(), 0);
    const auto composite = vm->cache().mockupPath("fr");
    QImage image(toQString(composite));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(std::max(image.width(), image.height()), elements::ElementsPanelViewModel::kMockupLongEdge);
    EXPECT_EQ(row("fr").thumbnailUrl, QUrl::fromLocalFile(toQString(composite)).toString().toStdString());
    EXPECT_TRUE(std::filesystem::exists(vm->cache().overlayPath("fr")));
}

TEST_F(ElementsArtworkTest, AMockupActivationIsAnnouncedAfterItsComposite)
{
    auto second = makeMaterial("fr2", "flowframe", "frame");
    showCategory({ second });
    QSignalSpy ready2(vm.get(), &elements::ElementsPanelViewModel::elementReady);
    bool compositeFirst = false;
    QObject::connect(vm.get(), &elements::ElementsPanelViewModel::elementReady, vm.get(), [&] {
        compositeFirst
            = std::filesystem::exists(vm->cache().mockupPath("fr2")) && row("fr2").thumbnailUrl.rfind("file:", 0) == 0;
    });
    vm->activateItem("fr2");
    ASSERT_TRUE(client->answerDetail("fr2", second));
    client->finishDownload("fr2", true, mockupManifest(false));
    EXPECT_EQ(ready2.count(), 0); // waits for the composite
    QTRY_COMPARE(ready2.count(), 1);
    EXPECT_TRUE(compositeFirst);
}

TEST_F(ElementsArtworkTest, AnUnreadableManifestKeepsTheServicePreview)
{
    auto frame = makeMaterial("bad", "flowframe", "frame");
    showCategory({ frame });
    writeAsset(frame, "not a manifest");
    LogCapture log;
    vm->ensureThumbnailDownloaded("bad");
    EXPECT_EQ(log.count("elements: mockup 'bad' manifest at"), 1);
    EXPECT_EQ(row("bad").thumbnailUrl, "https://cdn.invalid/thumb/bad");
}

TEST_F(ElementsArtworkTest, DetailsCardAsksTheServiceOnlyWithoutTags)
{
    auto tagged = makeMaterial("t");
    tagged.tags = QStringList { "cat" };
    tagged.author = "Ann";
    showCategory({ tagged, makeMaterial("u", "png", "sticker", "") });
    QSignalSpy fetched(vm.get(), &elements::ElementsPanelViewModel::elementDetailFetched);
    vm->requestElementDetail("t");
    ASSERT_EQ(fetched.count(), 1);
    EXPECT_EQ(client->detailFetches, 0);
    const QVariantMap t = fetched.at(0).at(1).toMap();
    EXPECT_EQ(t.value("author").toString(), "Ann");
    EXPECT_EQ(t.value("tags").toStringList(), QStringList { "cat" });
    vm->requestElementDetail("u");
    auto detail = makeMaterial("u", "png", "sticker", "");
    detail.tags = QStringList { "dog" };
    ASSERT_TRUE(client->answerDetail("u", detail));
    ASSERT_EQ(fetched.count(), 2);
    EXPECT_EQ(fetched.at(1).at(1).toMap().value("tags").toStringList(), QStringList { "dog" });
    EXPECT_EQ(fetched.at(1).at(1).toMap().value("name").toString(), "u");
    EXPECT_TRUE(vm->elementDetails("nope").isEmpty());
}

} // namespace
