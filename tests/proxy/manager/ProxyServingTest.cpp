// End to end: a 4K source gets a real proxy from the default job, and the shared media source
// cache reads the proxy in its place once the manager is its resolver.
#include "ManagerTestSupport.h"

#include "core/cache/MediaSourceCache.h"
#include "core/media/VideoFrameYuv420.h"
#include "proxy/ProxyPolicy.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kx::proxy {
namespace {

TEST(ProxyServing, MediaCacheReadsTheProxyInPlaceOfThe4KOriginal)
{
    unsetenv("KX_PROXY_FORCE_TIER");
    test::ClipSpec spec;
    spec.width = 3840;
    spec.height = 2160;
    spec.fpsNum = 30;
    spec.durationSec = 1.0;
    const std::string source = test::makeClip(spec).string();
    ASSERT_TRUE(needsProxy(spec.width, spec.height, 0, "h264"));

    test::TempDir dir("kx-proxy-serving");
    ProxyManager manager;
    testing::Recorder rec;
    rec.attach(manager);
    ASSERT_TRUE(manager.start(dir / "Proxy"));
    const std::string hash = manager.enqueue(source, false);
    ASSERT_TRUE(rec.waitFor("ready", hash));

    MediaSourceCache cache;
    cache.setProxyResolver(&manager);
    VideoFrameYuv420 frame;
    ASSERT_EQ(cache.readVideoFrameAt(source, 500000, frame), 0);
    EXPECT_EQ(frame.width, 3840) << "proxies are not used for the preview yet";

    manager.setUseProxiesForPreview(true);
    cache.evictPath(source);
    ASSERT_EQ(cache.readVideoFrameAt(source, 500000, frame), 0);
    EXPECT_EQ(frame.width, 1920);
    EXPECT_EQ(frame.height, 1080);
    EXPECT_NEAR(static_cast<double>(frame.ptsUs), 500000.0, 40000.0);
    cache.setProxyResolver(nullptr);
}

} // namespace
} // namespace kx::proxy
