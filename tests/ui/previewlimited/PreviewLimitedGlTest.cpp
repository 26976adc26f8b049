// The preview on a driver with OpenGL 3.3 (Mesa's softpipe): it draws, tells QML that effects
// needing GLSL 4.20 are off, and reports the limited card once for the user's preferences.
#include "ui/previewitem/PreviewItemHarness.h"

#include "analytics/AnalyticsEvents.h"
#include "app/config/AppPreferences.h"
#include "support/LogCapture.h"

#include <atomic>

namespace kx::test {
namespace {

class PreviewLimitedGlTest : public PreviewItemTest {
protected:
    TempDir prefsDir { "kx-preview-prefs" };
    std::unique_ptr<AppPreferences> prefs = std::make_unique<AppPreferences>(prefsDir.path());
    AppPreferences* preferences() override { return prefs.get(); }
};

TEST_F(PreviewLimitedGlTest, GlThreeThreeDrawsWithLimitedEffectsAndReportsOnce)
{
    std::atomic<int> limitEvents { 0 };
    std::string gpuType;
    std::mutex m;
    analytics::setEventSink([&](analytics::PendingEvent e) {
        if (e.name != "gpu_limit_support")
            return;
        ++limitEvents;
        std::lock_guard lock(m);
        for (const auto& [key, value] : e.texts)
            if (key == "gpu_type")
                gpuType = value;
    });
    LogCapture log(spdlog::level::info);
    const auto clip = colourClip("0x3080c0");
    openProject([&](ProjectBuilder& b) { b.mainSlice(clipSlice("m0", clip, 0, 2 * kSecond)); });
    showItem();
    QImage img = grabUntil([](const QImage& i) { return near(pixel(i, 320, 240), { 0x30, 0x80, 0xc0 }, 3); });
    if (!log.contains("softpipe"))
        GTEST_SKIP() << "the driver is not softpipe here";
    EXPECT_TRUE(near(pixel(img, 320, 240), { 0x30, 0x80, 0xc0 }, 3)) << str(pixel(img, 320, 240));
    EXPECT_FALSE(vm->hasGlsl420());
    EXPECT_FALSE(vm->glUnsupported());
    EXPECT_FALSE(session->gpuUnsupportedNotice());
    EXPECT_EQ(log.count(spdlog::level::warn, "PreviewRenderer: GL capability=LimitedEffects"), 1);
    spin();
    EXPECT_TRUE(prefs->gpuLimitSupportReported());

    // A second renderer warns again but the user was already reported.
    window.reset();
    showItem();
    img = grab();
    spin();
    EXPECT_EQ(log.count(spdlog::level::warn, "PreviewRenderer: GL capability=LimitedEffects"), 2);
    EXPECT_EQ(limitEvents.load(), 1);
    {
        std::lock_guard lock(m);
        EXPECT_NE(gpuType.find("softpipe"), std::string::npos) << gpuType;
    }
    analytics::setEventSink({});
}

} // namespace
} // namespace kx::test

int main(int argc, char** argv)
{
    // Mesa picks its driver when the display is opened: before Qt starts.
    kx::test::setEnvironment("GALLIUM_DRIVER", "softpipe");
    return kx::test::runPreviewTests(argc, argv);
}
