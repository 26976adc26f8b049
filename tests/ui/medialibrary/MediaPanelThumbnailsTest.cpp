// Covers made on the view model's own pool, and the hover and expanded previews.
#include "MediaPanelTestSupport.h"
#include "MediaPanelImportSupport.h"

#include <QSignalSpy>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace kx::test {
namespace {

namespace fs = std::filesystem;

// Counts decodes per file and the largest number running at once; can hold decodes until released.
struct CountingDecoder {
    std::mutex mutex;
    std::condition_variable cv;
    std::map<QString, int> decodes;
    int running = 0;
    int maxRunning = 0;
    bool held = false;
    QStringList failOnce;
    int delayMs = 20;

    media::MediaPanelOptions options()
    {
        auto o = testOptions();
        o.thumbDecoder = [this](const QString& path, bool video, int w, int h) { return decode(path, video, w, h); };
        return o;
    }
    QImage decode(const QString& path, bool video, int w, int h)
    {
        std::unique_lock lock(mutex);
        ++decodes[QFileInfo(path).fileName()];
        maxRunning = std::max(maxRunning, ++running);
        cv.wait(lock, [&] { return !held; });
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        lock.lock();
        --running;
        if (failOnce.removeOne(QFileInfo(path).fileName()))
            return {};
        return quickCover(path, video, w, h);
    }
    void release()
    {
        std::lock_guard lock(mutex);
        held = false;
        cv.notify_all();
    }
    int total()
    {
        std::lock_guard lock(mutex);
        int n = 0;
        for (const auto& [name, count] : decodes)
            n += count;
        return n;
    }
};

TEST(MediaPanelCovers, AtMostTwoJobsAtOnceAndOneDecodePerIdAcrossRuns)
{
    IsolatedUserFolders user;
    CountingDecoder decoder;
    {
        PanelUnderTest panel(decoder.options());
        panel->selectNode("default");
        ASSERT_TRUE(spinUntil([&] { return panel->pendingThumbCount() == 0; }));
        EXPECT_LE(decoder.maxRunning, 2);
        EXPECT_EQ(decoder.decodes.size(), 10u);
        for (const auto& [name, count] : decoder.decodes)
            EXPECT_EQ(count, 1) << name.toStdString();
        const auto* grid = panel->gridModel();
        for (int i = 0; i < grid->rowCount(); ++i) {
            const QString url = grid->data(grid->index(i), media::MediaGridModel::ThumbUrlRole).toString();
            const fs::path cover = panel->thumbsDir() / (grid->uniqueIdAt(i).toStdString() + ".jpg");
            EXPECT_EQ(url, QUrl::fromLocalFile(toQString(cover)).toString());
            EXPECT_TRUE(fs::exists(cover));
        }
    }
    PanelUnderTest again(decoder.options());
    again->selectNode("default");
    ASSERT_TRUE(spinUntil([&] { return again->pendingThumbCount() == 0; }));
    EXPECT_EQ(decoder.total(), 10); // the cached covers are reused without decoding
    EXPECT_FALSE(again->gridModel()->data(again->gridModel()->index(0), media::MediaGridModel::ThumbUrlRole)
                     .toString()
                     .isEmpty());
}

TEST(MediaPanelCovers, ResultsOfAnEarlierListReachOnlyTheStore)
{
    IsolatedUserFolders user;
    CountingDecoder decoder;
    decoder.held = true;
    PanelUnderTest panel(decoder.options());
    panel->selectNode("default");
    const int scheduledIn = panel->thumbGeneration();
    panel->selectNode("favorite");
    panel->toggleFavorite("green.png"); // the Favorite view lists it (a rebuild), its cover still pending
    ASSERT_GT(panel->thumbGeneration(), scheduledIn);
    QSignalSpy rows(panel->gridModel(), &QAbstractItemModel::dataChanged);
    decoder.release();
    ASSERT_TRUE(spinUntil([&] { return panel->pendingThumbCount() == 0; }));
    EXPECT_EQ(rows.count(), 0);
    EXPECT_TRUE(panel->gridModel()->data(panel->gridModel()->index(0), media::MediaGridModel::ThumbUrlRole)
                    .toString()
                    .isEmpty() == false); // a photo shows its own file meanwhile
    for (const auto& a : panel->store().findFolder("default")->assets)
        EXPECT_FALSE(a.thumbPath.empty()) << a.uniqueId;
    panel->selectNode("default"); // returning shows the covers without new jobs
    EXPECT_EQ(panel->pendingThumbCount(), 0u);
    EXPECT_EQ(decoder.total(), 10);
    const QString url
        = panel->gridModel()->data(panel->gridModel()->index(0), media::MediaGridModel::ThumbUrlRole).toString();
    EXPECT_TRUE(url.endsWith(QStringLiteral("thumbs/green.png.jpg"))) << url.toStdString();
}

TEST(MediaPanelCovers, AFailedDecodeIsTriedAgainAtTheNextList)
{
    IsolatedUserFolders user;
    CountingDecoder decoder;
    decoder.failOnce = { "red.png" };
    PanelUnderTest panel(decoder.options());
    panel->selectNode("default");
    ASSERT_TRUE(spinUntil([&] { return panel->pendingThumbCount() == 0; }));
    const auto& assets = panel->store().findFolder("default")->assets;
    EXPECT_TRUE(assets[1].thumbPath.empty());
    panel->toggleSortDirection();
    ASSERT_TRUE(spinUntil([&] { return panel->pendingThumbCount() == 0; }));
    EXPECT_EQ(decoder.decodes["red.png"], 2);
    EXPECT_EQ(decoder.decodes["green.png"], 1);
    EXPECT_FALSE(panel->store().findFolder("default")->assets[1].thumbPath.empty());
}

TEST(MediaPanelCovers, DestroyedWhileJobsRun)
{
    IsolatedUserFolders user;
    CountingDecoder decoder;
    decoder.held = true;
    auto panel = std::make_unique<PanelUnderTest>(decoder.options());
    (*panel)->selectNode("default");
    ASSERT_TRUE(spinUntil([&] {
        std::lock_guard lock(decoder.mutex);
        return decoder.running == 2;
    }));
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        decoder.release();
    });
    panel.reset(); // queued jobs dropped, the two running ones waited for
    releaser.join();
    QCoreApplication::processEvents(); // their completion calls went with the view model
    EXPECT_EQ(decoder.total(), 2);
}

TEST(MediaPanelPreview, HoverTimesAndTypes)
{
    IsolatedUserFolders user;
    PanelUnderTest panel;
    const ImportedFiles files = importFixtures(panel);
    const media::MediaAsset* video = findByName(panel, "clip.mp4");
    ASSERT_NE(video, nullptr);
    const std::int64_t d = video->durationUs;
    ASSERT_GT(d, 1'000'000);
    struct Case {
        double x;
        std::int64_t atUs;
    };
    const Case cases[] = { { -0.5, 0 }, { 0.0, 0 }, { 0.25, static_cast<std::int64_t>(d * 0.25) },
        { 1.0, d - 1000 }, { 3.0, d - 1000 }, { std::nan(""), 0 } };
    for (const Case& c : cases) {
        panel->updateHoverPreview(QString::fromStdString(video->uniqueId), c.x);
        ASSERT_FALSE(panel.log->hovers.empty());
        EXPECT_EQ(panel.log->hovers.back().atUs, c.atUs) << c.x;
        EXPECT_EQ(panel.log->hovers.back().type, 1);
        EXPECT_EQ(toFsPath(panel.log->hovers.back().path), video->filePath);
    }
    panel->updateHoverPreview("navy.png", 0.8);
    EXPECT_EQ(panel.log->hovers.back().type, 0);
    EXPECT_EQ(panel.log->hovers.back().atUs, 0);
    const std::size_t shown = panel.log->hovers.size();
    panel->updateHoverPreview("missing", 0.5);
    EXPECT_EQ(panel.log->hovers.size(), shown);
    panel->clearHoverPreview();
    EXPECT_EQ(panel.log->hoverClears, 1);

    PanelUnderTest noSession(testOptions(), false);
    noSession->updateHoverPreview("navy.png", 0.5); // nothing to call, nothing breaks
    noSession->clearHoverPreview();
    noSession->openExpandPreview("navy.png");
}

TEST(MediaPanelPreview, ExpandedPreviewStartsThePlayerAndAsksForThePage)
{
    IsolatedUserFolders user;
    PanelUnderTest panel;
    importFixtures(panel);
    const media::MediaAsset* video = findByName(panel, "clip.mp4");
    ASSERT_NE(video, nullptr);
    QSignalSpy expand(panel.vm.get(), &media::MediaPanelViewModel::expandPreviewRequested);
    panel->openExpandPreview(QString::fromStdString(video->uniqueId));
    EXPECT_EQ(expand.count(), 1);
    EXPECT_EQ(panel.log->hoverClears, 1);
    ASSERT_EQ(panel.log->foreignPreviews.size(), 1u);
    EXPECT_EQ(panel.log->foreignPreviews[0].type, 1);
    EXPECT_EQ(panel.log->foreignPreviews[0].atUs, video->durationUs / 1000);

    panel.log->foreignPreviewSucceeds = false; // an unreadable file: no page, hover still cleared
    panel->openExpandPreview("navy.png");
    EXPECT_EQ(expand.count(), 1);
    EXPECT_EQ(panel.log->hoverClears, 2);
    EXPECT_EQ(panel.log->foreignPreviews.back().type, 0);
    panel->openExpandPreview("missing");
    EXPECT_EQ(panel.log->foreignPreviews.size(), 2u);
}

} // namespace
} // namespace kx::test
