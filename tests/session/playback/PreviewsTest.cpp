// Preview override, solo and foreign previews; the off-timeline preview player on a video and a
// still; coalesced cover pictures.
#include "PlaybackFixture.h"

#include "core/playback/MediaAssetPreviewPlayer.h"
#include "core/preview/PreviewFrameProvider.h"

#include <QElapsedTimer>
#include <QTest>
#include <QUrlQuery>

namespace kx::test {
namespace {

constexpr std::int64_t kMs = 1000;

using Previews = PlaybackTest;

TEST_F(Previews, OverrideClampsIgnoresRepeatsAndClears)
{
    open([](ProjectBuilder& b) { b.main({ 2 * kSecond }); });
    QSignalSpy source(session.get(), &EditorSession::previewFrameSourceChanged);
    pc().setPreviewOverrideMs(700);
    pc().setPreviewOverrideMs(700);
    EXPECT_EQ(source.count(), 1);
    EXPECT_EQ(session->effectivePlayheadUs(), 700 * kMs);
    pc().setPreviewOverrideMs(5000); // past the end: the last millisecond
    EXPECT_EQ(session->previewOverrideUs(), 1999 * kMs);
    pc().setPreviewOverrideMs(-5); // negative clears
    EXPECT_FALSE(session->hasPreviewOverride());
    const int before = source.count();
    pc().clearPreviewOverride();
    EXPECT_EQ(source.count(), before);
    pc().setPreviewOverrideMs(300);
    pc().play(); // play clears the override
    EXPECT_FALSE(session->hasPreviewOverride());
}

TEST_F(Previews, SoloStoresOnceAndClearKeepsTheFrozenTime)
{
    open([](ProjectBuilder& b) { b.main({ 2 * kSecond }); });
    QSignalSpy source(session.get(), &EditorSession::previewFrameSourceChanged);
    pc().setPreviewSoloUuid(QStringLiteral("m0"), -3);
    EXPECT_EQ(session->previewSolo(), std::make_pair(std::string("m0"), std::int64_t { 0 }));
    pc().setPreviewSoloUuid(QStringLiteral("m0"), 0);
    EXPECT_EQ(source.count(), 1);
    pc().setPreviewSoloUuid(QStringLiteral("m0"), 400);
    EXPECT_EQ(session->previewSolo().second, 400 * kMs);
    pc().clearPreviewSoloUuid();
    pc().clearPreviewSoloUuid();
    EXPECT_EQ(source.count(), 3);
    EXPECT_EQ(session->previewSolo(), std::make_pair(std::string(), std::int64_t { 400 * kMs }));
}

TEST_F(Previews, ForeignPreviewOfAMissingFileReportsAndClears)
{
    open([](ProjectBuilder& b) { b.main({ 2 * kSecond }); });
    const auto still = makeImage(64, 48, "png");
    ASSERT_TRUE(pc().startForeignPreview(QString::fromStdString(still.string()), 0, 0));
    EXPECT_TRUE(session->hasAlternatePlayback());
    ASSERT_NE(pc().foreignPreviewPlayer(), nullptr);
    EXPECT_FALSE(pc().foreignPreviewPlayer()->playing()); // a still is loaded, not started

    const auto gone = dir.path() / "deleted.mp4";
    EXPECT_FALSE(pc().startForeignPreview(QString::fromStdString(gone.string()), 1, 1000));
    EXPECT_EQ(pc().foreignPreviewPlayer(), nullptr);
    EXPECT_FALSE(session->hasAlternatePlayback());
    pc().stopForeignPreview(); // safe without an active preview
    pc().stopForeignPreview();
}

class AssetPlayer : public PlaybackTest {
protected:
    AssetPlayer()
        : PlaybackTest("dummy")
    {
    }
    void SetUp() override { }
};

TEST_F(AssetPlayer, PlaysAVideoIntoSlotZeroAndRewindsAtTheEnd)
{
    MediaAssetPreviewPlayer player(nullptr, &mixer);
    PreviewFrameProvider& provider = *session->previewFrameProvider();
    QSignalSpy playing(&player, &MediaAssetPreviewPlayer::playingChanged);
    player.play(); // nothing loaded: nothing happens
    EXPECT_EQ(playing.count(), 0);

    ClipSpec spec;
    spec.durationSec = 1.0;
    const auto video = makeClip(spec);
    ASSERT_TRUE(player.load(QString::fromStdString(video.string())));
    player.setKnownDurationUs(0); // the container's duration
    EXPECT_NEAR(static_cast<double>(player.durationMs()), 1000.0, 50.0);
    player.setFrameSink(&provider);
    player.play();
    EXPECT_TRUE(player.playing());
    QElapsedTimer t;
    t.start();
    while (player.playing() && t.elapsed() < 5000)
        QTest::qWait(10);
    EXPECT_FALSE(player.playing());
    EXPECT_GT(player.framesPresented(), 10);
    EXPECT_EQ(player.positionMs(), 0); // rewound
    QSignalSpy duration(&player, &MediaAssetPreviewPlayer::durationMsChanged);
    player.stop();
    EXPECT_EQ(duration.count(), 1);
    EXPECT_EQ(player.durationMs(), 0);
}

TEST_F(AssetPlayer, ShowsAStillAfterASeekWhilePaused)
{
    MediaAssetPreviewPlayer player(nullptr, &mixer);
    PreviewFrameProvider& provider = *session->previewFrameProvider();
    const auto still = makeImage(64, 48, "png");
    ASSERT_TRUE(player.load(QString::fromStdString(still.string())));
    player.setFrameSink(&provider);
    player.seek(-5);
    EXPECT_EQ(player.positionMs(), 0);
    QElapsedTimer t;
    t.start();
    while (player.framesPresented() == 0 && t.elapsed() < 2000)
        QTest::qWait(10);
    EXPECT_EQ(player.framesPresented(), 1);
    EXPECT_FALSE(player.playing());
    VideoFrameYuv420 frame;
    ASSERT_TRUE(provider.peekLatestFrame(0, &frame, nullptr, nullptr));
    EXPECT_EQ(frame.width, 64);
}

using CoverFrames = PlaybackTest;

TEST_F(CoverFrames, RapidRequestsGiveTwoPicturesTheLastWinning)
{
    open([](ProjectBuilder& b) { b.mainSlice(fileSlice("s0", fileA(), 0, 0, 3 * kSecond, 4 * kSecond)); });
    QSignalSpy ready(session.get(), &EditorSession::coverPreviewReady);
    pc().requestCoverPreview(100);
    pc().requestCoverPreview(200);
    pc().requestCoverPreview(-300); // negative counts as 0, and it is the newest
    ASSERT_TRUE(ready.wait(10000));
    if (ready.count() < 2)
        ASSERT_TRUE(ready.wait(10000));
    QTest::qWait(100);
    ASSERT_EQ(ready.count(), 2);
    EXPECT_EQ(ready.at(0).at(1).toLongLong(), 100);
    EXPECT_EQ(ready.at(1).at(1).toLongLong(), 0);
    const QUrl first = ready.at(0).at(0).toUrl();
    const QUrl second = ready.at(1).at(0).toUrl();
    EXPECT_TRUE(first.isLocalFile());
    EXPECT_EQ(first.toLocalFile(), second.toLocalFile());
    EXPECT_NE(QUrlQuery(first).queryItemValue("v"), QUrlQuery(second).queryItemValue("v"));
    const QImage picture(second.toLocalFile());
    EXPECT_EQ(picture.height(), 320); // 16:9 canvas: short side 320
    EXPECT_EQ(picture.width(), 569);
}

TEST_F(CoverFrames, UnresolvableRequestsAnswerAtOnceWithNothing)
{
    QSignalSpy ready(session.get(), &EditorSession::coverPreviewReady);
    pc().requestCoverPreview(100); // no project
    pc().requestCoverPreviewForUuid(QStringLiteral("nope"), 100);
    ASSERT_EQ(ready.count(), 2);
    EXPECT_TRUE(ready.at(0).at(0).toUrl().isEmpty());
    EXPECT_TRUE(pc().decodeCoverPreviewFrame(0).isEmpty());
}

} // namespace
} // namespace kx::test
