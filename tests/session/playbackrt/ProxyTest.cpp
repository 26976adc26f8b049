// The proxy controller over the real proxy manager: play prioritises the visible source, and the
// proxy that becomes ready switches the open reader and the running pipeline once.
#include "../playback/PlaybackFixture.h"

#include "support/LogCapture.h"

#include "proxy/ProxyManager.h"
#include "session/ProxyController.h"

#include <QElapsedTimer>

namespace kx::test {
namespace {

using ProxySwitch = PlaybackTest;

std::filesystem::path uhdClip()
{
    ClipSpec spec;
    spec.width = 3840;
    spec.height = 2160;
    spec.fpsNum = 10;
    spec.durationSec = 2.0;
    spec.audio = false;
    spec.gop = 10;
    return makeClip(spec);
}

TEST_F(ProxySwitch, ReadyProxySwitchesThePlayingPipelineOnce)
{
    const auto source = uhdClip();
    open([&](ProjectBuilder& b) {
        VideoSlice s = fileSlice("s0", source, 0, 0, 2 * kSecond, 2 * kSecond);
        s.mediaInfo.imageWidth = 3840;
        s.mediaInfo.imageHeight = 2160;
        s.mediaInfo.gopUs = kSecond;
        b.mainSlice(s);
    });
    proxy::ProxyManager& manager = *session->proxyManager();
    ASSERT_TRUE(manager.isRunning());
    ASSERT_TRUE(manager.useProxiesForPreview()); // a 4K source at the playhead
    ProxyController& proxies = *session->proxyController();
    proxies.setHardwareEncoderProbe([] { return false; });

    LogCapture log;
    pc().play();
    ASSERT_TRUE(session->isPlaying());
    ASSERT_NE(pc().activePipeline(), nullptr);
    EXPECT_EQ(pc().state().activePipelineOpenedPath.toStdString(), source.string()); // no proxy yet
    EXPECT_EQ(proxies.prioritizedPaths().count(source.string()), 1u); // play moved it to the front

    // The clock stands still (no time is injected), so playback waits on the same frame while the
    // proxy is baked in the background.
    QElapsedTimer t;
    t.start();
    while (pc().state().counters.proxySwitches == 0 && t.elapsed() < 60000) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(pc().state().counters.proxySwitches, 1);
    const std::string proxyPath = proxies.readyProxyPathFor(source.string());
    ASSERT_FALSE(proxyPath.empty());
    EXPECT_EQ(pc().state().activePipelineOpenedPath.toStdString(), proxyPath);
    EXPECT_TRUE(pc().state().coldStartGateArmed || pc().state().counters.gateReleases > 0);
    EXPECT_TRUE(log.contains("firstReady=true"));

    // The same pair again: nothing is evicted and the pipeline stays.
    proxies.handleProxyReady(source.string(), proxyPath);
    EXPECT_EQ(pc().state().counters.proxySwitches, 1);
    EXPECT_TRUE(log.contains("reason=already-opened-proxy"));
    EXPECT_TRUE(log.contains("firstReady=false"));
}

TEST_F(ProxySwitch, ReadyProxyOfAnHdSourceStaysUnusedWhileProxiesAreOff)
{
    ClipSpec spec;
    spec.videoCodec = "libvpx-vp9";
    spec.container = "webm";
    spec.audioCodec = "libopus";
    spec.durationSec = 2.0;
    const auto source = makeClip(spec);
    open([&](ProjectBuilder& b) { b.mainSlice(fileSlice("s0", source, 0, 0, 2 * kSecond, 2 * kSecond)); });
    proxy::ProxyManager& manager = *session->proxyManager();
    ASSERT_FALSE(manager.useProxiesForPreview()); // HD, short GOP, proxies off
    LogCapture log;
    pc().play();
    ASSERT_NE(pc().activePipeline(), nullptr);
    ASSERT_FALSE(manager.enqueue(source.string(), true).empty()); // VP9 needs a proxy
    QElapsedTimer t;
    t.start();
    while (!log.contains("[PROXY-SWITCH] ready") && t.elapsed() < 60000) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(log.contains("[PROXY-SWITCH] ready"));
    EXPECT_TRUE(log.contains("reason=resolver-not-ready"));
    EXPECT_EQ(pc().state().counters.proxySwitches, 0);
    EXPECT_EQ(pc().state().activePipelineOpenedPath.toStdString(), source.string());
    EXPECT_FALSE(session->proxyController()->readyProxyPathFor(source.string()).empty());
}

TEST_F(ProxySwitch, ProxyUseFollowsTheCompositionAndTheGate)
{
    struct Case {
        int width;
        int height;
        std::int64_t gopUs;
        bool expected;
    };
    const Case cases[]
        = { { 3840, 2160, 0, true }, { 3839, 2159, 2 * kSecond, false }, { 1920, 1080, 3 * kSecond + 1, true } };
    open([](ProjectBuilder& b) { b.main({ kSecond }); });
    ProxyController& proxies = *session->proxyController();
    for (const Case& c : cases) {
        CompositionFrame frame;
        CompositionLayer l;
        l.kind = layer_kind::Video;
        l.sourcePath = "/x.mp4";
        l.uuid = "x";
        l.startUs = 0;
        l.endUs = kSecond;
        l.sourceWidth = c.width;
        l.sourceHeight = c.height;
        l.gopUs = c.gopUs;
        frame.layers.push_back(l);
        proxies.updatePreviewProxyUse(frame);
        EXPECT_EQ(session->proxyManager()->useProxiesForPreview(), c.expected) << c.width << "x" << c.height;
    }
    EXPECT_FALSE(proxies.autoProxyAllowed(1920, 1080, 3 * kSecond));
    EXPECT_TRUE(proxies.autoProxyAllowed(1920, 1080, 3 * kSecond + 1));
}

TEST_F(ProxySwitch, OneShotReadyCallbackRunsOnce)
{
    open([](ProjectBuilder& b) { b.main({ kSecond }); });
    ProxyController& proxies = *session->proxyController();
    int calls = 0;
    std::string got;
    proxies.registerProxyReadyCallback("/src.mp4", [&](const std::string& p) {
        ++calls;
        got = p;
    });
    proxies.handleProxyReady("/src.mp4", "/proxy/src.mp4");
    proxies.handleProxyReady("/src.mp4", "/proxy/src.mp4");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(got, "/proxy/src.mp4");
}

} // namespace
} // namespace kx::test
