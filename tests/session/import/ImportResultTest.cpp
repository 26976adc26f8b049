// What a video result does besides placing the slice: HDR notices, the proxy decision, a result
// whose placeholder was deleted, and results that arrive without a project.
#include "ImportFixture.h"

#include "project/page/GapSlices.h"
#include "proxy/ProxyManager.h"
#include "support/LogCapture.h"
#include "utils/DebugSwitches.h"

#include <QSignalSpy>

namespace kx::test {
namespace {

class ResultTest : public ImportTest {
protected:
    void TearDown() override
    {
        debug::switches().longGopAutoProxyDisabled.reset();
        ImportTest::TearDown();
    }

    QString addPlaceholder(const std::string& source, const std::string& track = "")
    {
        VideoSlice s;
        s.uuid = newSliceUuid();
        s.mediaInfo.type = media_type::Video;
        s.mediaInfo.imagePath = source;
        s.displayDurationUs = ImportController::kPlaceholderLengthUs;
        s.startTimeUs = page().mainTrackEndUs();
        importer().insertVideoSliceAndNotify(s, track, false);
        return QString::fromStdString(s.uuid);
    }

    ImportController::ImportResult result(const QString& uuid, const std::filesystem::path& asset)
    {
        ImportController::ImportResult r;
        r.placeholderUuid = uuid;
        r.sourcePath = q(asset);
        r.assetPath = q(asset);
        r.durationUs = kSecond;
        r.width = 1920;
        r.height = 1080;
        r.gopUs = 1000000;
        r.videoCodecName = "h264";
        r.ok = true;
        return r;
    }
};

TEST_F(ResultTest, HdrNoticesAreRaisedOncePerSession)
{
    openEmpty();
    QSignalSpy detected(&importer(), &ImportController::hdrImportDetected);
    QSignalSpy mismatch(&importer(), &ImportController::hdrColorSpaceMismatch);
    const auto file = dir / "a.mp4";
    auto importHdr = [&] {
        const QString id = addPlaceholder(file.string());
        auto r = result(id, file);
        r.isHdr = true;
        importer().applyImportResult(r);
    };
    // The first HDR clip of an empty project: "detected", no mismatch.
    importHdr();
    ASSERT_EQ(detected.count(), 1);
    EXPECT_FALSE(detected.at(0).at(0).toBool()) << "the display never reports HDR here";
    EXPECT_EQ(mismatch.count(), 0);
    // Next to other content: the mismatch notice, once.
    importHdr();
    importHdr();
    EXPECT_EQ(detected.count(), 1);
    EXPECT_EQ(mismatch.count(), 1);
    // An SDR clip raises nothing.
    importer().applyImportResult(result(addPlaceholder(file.string()), file));
    EXPECT_EQ(mismatch.count(), 1);

    // Suppressed in a fresh session: never shown.
    session = std::make_unique<EditorSession>(prefs.get());
    openEmpty();
    QSignalSpy mismatch2(&importer(), &ImportController::hdrColorSpaceMismatch);
    importer().setSuppressHdrMismatchDialog(true);
    importer().applyImportResult(result(addPlaceholder(file.string()), file));
    importHdr();
    EXPECT_EQ(mismatch2.count(), 0);
}

TEST_F(ResultTest, ProxyIsQueuedOnlyWhenNeededAndAllowed)
{
    const auto asset = clip(1.0);
    struct Case {
        const char* name;
        int width;
        int height;
        std::int64_t gopUs;
        const char* codec;
        bool proxiesEnabled;
        bool longGopDisabled;
        bool queued;
    };
    const Case cases[] = {
        { "4K, short GOP, proxies off", 3840, 2160, 2000000, "h264", false, false, false },
        { "4K, short GOP, proxies on", 3840, 2160, 2000000, "h264", true, false, true },
        { "long GOP", 1920, 1080, 4000000, "h264", false, false, true },
        { "long GOP, auto proxy switched off", 1920, 1080, 4000000, "h264", false, true, false },
        { "vp9 720p, proxies off", 1280, 720, 1000000, "vp9", false, false, false },
        { "vp9 720p, proxies on", 1280, 720, 1000000, "vp9", true, false, true },
        { "plain 1080p, proxies on", 1920, 1080, 1000000, "h264", true, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session = std::make_unique<EditorSession>(prefs.get());
        openEmpty();
        prefs->setProxiesEnabled(c.proxiesEnabled);
        debug::switches().longGopAutoProxyDisabled.set(c.longGopDisabled);
        proxy::ProxyManager* manager = session->proxyManager();
        manager->setPaused(true);
        TempDir proxies("kx-import-proxies");
        // The proxy controller starts the manager when the project opens.
        ASSERT_TRUE(manager->isRunning() || manager->start(proxies.path()));
        const QString uuid = addPlaceholder(asset.string());
        auto r = result(uuid, asset);
        r.width = c.width;
        r.height = c.height;
        r.gopUs = c.gopUs;
        r.videoCodecName = c.codec;
        importer().applyImportResult(r);
        EXPECT_EQ(manager->entryForSource(asset.string()).has_value(), c.queued);
        EXPECT_EQ(importer().hasProxyReadyCallback(q(asset)), c.queued);
        manager->stop();
    }
}

TEST_F(ResultTest, AResultForADeletedPlaceholderRedirectsSlicesOfTheSameSource)
{
    openEmpty();
    const auto source = dir / "source.mp4";
    const auto copy = dir / "copy.mp4";
    const QString gone = addPlaceholder(source.string());
    const QString sibling = addPlaceholder(source.string());
    ASSERT_TRUE(project().removeVideoSlice(gone.toStdString()));
    LogCapture log;
    auto r = result(gone, copy);
    r.sourcePath = q(source);
    importer().applyImportResult(r);
    EXPECT_TRUE(log.contains("no longer exists"));
    EXPECT_EQ(slice(sibling)->mediaInfo.imagePath, copy.string());
    EXPECT_EQ(slice(gone), nullptr);

    // A failed result for a deleted placeholder repairs nothing.
    const QString other = addPlaceholder(source.string());
    const QString deleted = addPlaceholder(source.string());
    ASSERT_TRUE(project().removeVideoSlice(deleted.toStdString()));
    auto failed = result(deleted, copy);
    failed.sourcePath = q(source);
    failed.ok = false;
    failed.failure = 1;
    importer().applyImportResult(failed);
    EXPECT_EQ(slice(other)->mediaInfo.imagePath, source.string());
}

TEST_F(ResultTest, ProbeAndResultEdgeValues)
{
    openEmpty();
    const auto file = dir / "a.mp4";
    const QString uuid = addPlaceholder(file.string());
    // A probe without a length changes nothing; a result without one gives 5 s.
    importer().applyImportProbe(uuid, "", 640, 480, 0, 25, true);
    EXPECT_EQ(slice(uuid)->displayDurationUs, ImportController::kPlaceholderLengthUs);
    EXPECT_EQ(slice(uuid)->mediaInfo.imageWidth, 0);
    struct Case {
        int rotationDeg;
        int steps;
        int width;
        int height;
    };
    const Case cases[] = { { -90, -1, 480, 640 }, { 180, 2, 640, 480 }, { 270, 3, 480, 640 }, { 0, 0, 640, 480 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotationDeg);
        const QString id = addPlaceholder(file.string());
        auto r = result(id, file);
        r.durationUs = 0;
        r.width = 640;
        r.height = 480;
        r.rotationDeg = c.rotationDeg;
        importer().applyImportResult(r);
        EXPECT_EQ(slice(id)->displayDurationUs, ImportController::kFallbackVideoLengthUs);
        EXPECT_EQ(slice(id)->rotation, c.steps);
        EXPECT_EQ(slice(id)->mediaInfo.imageWidth, c.width);
        EXPECT_EQ(slice(id)->mediaInfo.imageHeight, c.height);
    }
    EXPECT_STREQ(importFailureReason(4), "project-closed (user closed mid-import)");
    EXPECT_STREQ(importFailureReason(9), "unknown");

    // Without a project a result only logs.
    session->closeProject();
    LogCapture log;
    importer().applyImportResult(result(uuid, file));
    EXPECT_TRUE(log.contains("project closed mid-import"));
}

} // namespace
} // namespace kx::test
