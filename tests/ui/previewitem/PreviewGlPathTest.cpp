// OpenGL start-up of the preview at its first frame: a usable driver, and a context the backend
// cannot run on (no shaders), which latches the unsupported notice, reports once per user and
// leaves the item black.
#include "PreviewItemHarness.h"

#include "analytics/AnalyticsEvents.h"
#include "app/config/AppPreferences.h"
#include "support/LogCapture.h"

#include <mutex>
#include <vector>

namespace kx::test {
namespace {

// Collects the analytics events sent while it lives.
class EventRecorder {
public:
    EventRecorder()
    {
        analytics::setEventSink([this](analytics::PendingEvent e) {
            std::lock_guard lock(m_mutex);
            m_events.push_back(std::move(e));
        });
    }
    ~EventRecorder() { analytics::setEventSink({}); }
    int count(const std::string& name)
    {
        std::lock_guard lock(m_mutex);
        return static_cast<int>(
            std::count_if(m_events.begin(), m_events.end(), [&](const auto& e) { return e.name == name; }));
    }

private:
    std::mutex m_mutex;
    std::vector<analytics::PendingEvent> m_events;
};

class PreviewGlPathTest : public PreviewItemTest {
protected:
    TempDir prefsDir { "kx-preview-prefs" };
    std::unique_ptr<AppPreferences> prefs = std::make_unique<AppPreferences>(prefsDir.path());
    AppPreferences* preferences() override { return prefs.get(); }
};

TEST_F(PreviewGlPathTest, ASoftwareDriverWithGl45RunsWithEveryEffect)
{
    LogCapture log(spdlog::level::info);
    EventRecorder events;
    const auto clip = colourClip("0x3080c0");
    openProject([&](ProjectBuilder& b) { b.mainSlice(clipSlice("m0", clip, 0, 2 * kSecond)); });
    showItem();
    const QImage img = grabUntil([](const QImage& i) { return near(pixel(i, 320, 240), { 0x30, 0x80, 0xc0 }, 3); });
    EXPECT_TRUE(near(pixel(img, 320, 240), { 0x30, 0x80, 0xc0 }, 3));
    EXPECT_TRUE(vm->hasGlsl420());
    EXPECT_FALSE(vm->glUnsupported());
    EXPECT_FALSE(session->gpuUnsupportedNotice());
    EXPECT_TRUE(log.contains("PreviewRenderer: initialized (shaderDir="));
    EXPECT_TRUE(log.contains("llvmpipe"));
    EXPECT_FALSE(log.contains("LimitedEffects"));
    EXPECT_EQ(events.count("gpu_not_support") + events.count("gpu_limit_support"), 0);
    EXPECT_EQ(log.count("PreviewRenderer::render: FIRST composed frame"), 1);
}

TEST_F(PreviewGlPathTest, WithoutShadersThePreviewIsUnsupportedBlackAndReportedOnce)
{
    TempDir emptyShaders { "kx-no-shaders" };
    const std::string previous = std::getenv("KX_SHADER_DIR") ? std::getenv("KX_SHADER_DIR") : "";
    setEnvironment("KX_SHADER_DIR", emptyShaders.path().string().c_str());
    LogCapture log(spdlog::level::info);
    EventRecorder events;
    const auto clip = colourClip("0x3080c0");
    openProject([&](ProjectBuilder& b) { b.mainSlice(clipSlice("m0", clip, 0, 2 * kSecond)); });
    QSignalSpy notice(session.get(), &EditorSession::gpuUnsupportedNoticeChanged);
    showItem();
    QImage img = grab();
    for (int i = 0; i < 20 && !vm->glUnsupported(); ++i)
        img = grab();
    EXPECT_TRUE(vm->glUnsupported());
    EXPECT_FALSE(vm->hasGlsl420());
    EXPECT_TRUE(session->gpuUnsupportedNotice());
    EXPECT_EQ(notice.count(), 1);
    for (const int x : { 5, 320, 630 })
        for (const int y : { 5, 240, 470 })
            EXPECT_TRUE(near(pixel(img, x, y), { 0, 0, 0 }, 1)) << x << "," << y << " " << str(pixel(img, x, y));
    EXPECT_TRUE(log.contains("PreviewRenderer: QuickCompositorBackend::init failed (dir="));
    EXPECT_TRUE(log.contains("PreviewRenderer: GL context unsupported, refusing to init GpuRasterPrimitive"));
    EXPECT_TRUE(prefs->gpuNotSupportedReported());

    // A new item (a new renderer) fails again, but the user is reported once.
    window.reset();
    showItem();
    for (int i = 0; i < 3; ++i)
        grab();
    EXPECT_EQ(log.count("PreviewRenderer: QuickCompositorBackend::init failed"), 2);
    EXPECT_EQ(events.count("gpu_not_support"), 1);
    setEnvironment("KX_SHADER_DIR", previous.empty() ? nullptr : previous.c_str());
}

} // namespace
} // namespace kx::test
