// GPU textures of atlases in a real Qt Quick window (Xvfb, xcb, OpenGL): per-window caching, the
// progressive re-upload threshold, band uploads, and deletion on the window's render thread.
#include "core/atlas/ThumbnailAtlas.h"

#include "support/LogCapture.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGTexture>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using kx::ThumbnailAtlas;

// The GUI thread renders (basic loop), so uploads from the test thread are render-thread calls.
const bool kBasicRenderLoop = [] {
    setenv("QSG_RENDER_LOOP", "basic", 1);
    return true;
}();

bool waitFor(const std::function<bool()>& done, int timeoutMs = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

class AtlasTextures : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kBasicRenderLoop);
        window = std::make_unique<QQuickWindow>();
        window->resize(64, 64);
        window->show();
        ASSERT_TRUE(waitFor([&] { return window->isSceneGraphInitialized(); })) << "no scene graph";
    }
    void TearDown() override { window.reset(); }

    // Renders one frame of the window (runs after-rendering jobs).
    void renderOnce()
    {
        bool swapped = false;
        auto c = QObject::connect(window.get(), &QQuickWindow::frameSwapped, [&] { swapped = true; });
        window->update();
        EXPECT_TRUE(waitFor([&] { return swapped; }));
        QObject::disconnect(c);
    }

    std::unique_ptr<QQuickWindow> window;
};

std::unique_ptr<ThumbnailAtlas> solidAtlas(std::uint32_t tw, std::uint32_t th, std::uint32_t cols, std::uint32_t rows)
{
    const std::uint32_t count = cols * rows;
    return ThumbnailAtlas::fromInMemory(tw, th, cols, rows, count, std::vector<std::int64_t>(count, 0),
        std::vector<std::uint8_t>(static_cast<std::size_t>(tw) * th * cols * rows * 4u, 0xff), 1000000, 0);
}

QImage cell(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(qRgb(20, 40, 60));
    return img;
}

TEST_F(AtlasTextures, OneCachedTexturePerWindow)
{
    auto atlas = solidAtlas(16, 16, 4, 4);
    QSGTexture* t = atlas->textureFor(window.get());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->textureSize(), QSize(64, 64));
    EXPECT_EQ(atlas->textureFor(window.get()), t);

    QQuickWindow second;
    second.resize(32, 32);
    second.show();
    ASSERT_TRUE(waitFor([&] { return second.isSceneGraphInitialized(); }));
    QSGTexture* u = atlas->textureFor(&second);
    ASSERT_NE(u, nullptr);
    EXPECT_NE(u, t);
}

TEST_F(AtlasTextures, RefusalsAreLoggedAndNull)
{
    kx::test::LogCapture log;
    auto atlas = solidAtlas(16, 16, 2, 2);
    EXPECT_EQ(atlas->textureFor(nullptr), nullptr);
    EXPECT_TRUE(log.contains("ThumbnailAtlas::textureFor: null window"));
    ThumbnailAtlas invalid;
    EXPECT_EQ(invalid.textureFor(window.get()), nullptr);
    EXPECT_TRUE(log.contains("atlas not valid (m_valid=false, image.isNull=true)"));
    EXPECT_EQ(atlas->textureForProgressive(window.get()), nullptr);
    EXPECT_TRUE(log.contains("atlas is not mutable; callers must use textureFor() instead"));

    auto wide = solidAtlas(16385, 1, 1, 1);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->textureFor(window.get()), nullptr);
    EXPECT_EQ(wide->textureFor(window.get()), nullptr);
    EXPECT_EQ(log.count("exceeds max texture dimension 16384; falling back to solid-color render"), 2);
}

TEST_F(AtlasTextures, ProgressiveAtlasReuploadsOnlyAfterEnoughSlots)
{
    // 4 MiB image: per = 64 uploads, so with 600 slots the threshold is ceil(600 / 64) = 10 dirty slots.
    const std::uint32_t count = 600;
    auto atlas = ThumbnailAtlas::allocateProgressive(
        32, 32, 32, 32, count, std::vector<std::int64_t>(count, 0), 1000000, 0, kx::kAtlasOpaqueBlack);
    ASSERT_TRUE(atlas);
    ASSERT_EQ(atlas->bandRows(), 0u);
    for (std::uint32_t s = 0; s < 9; ++s) {
        atlas->markSlotDirty(s, cell(32, 32));
    }
    EXPECT_EQ(atlas->textureForProgressive(window.get()), nullptr);
    atlas->markSlotDirty(9, cell(32, 32));
    QSGTexture* first = atlas->textureForProgressive(window.get());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(atlas->dirtySlotCount(), 0u);
    atlas->markSlotDirty(10, cell(32, 32));
    EXPECT_EQ(atlas->textureForProgressive(window.get()), first);
    bool firstDeleted = false;
    QObject::connect(first, &QObject::destroyed, [&] { firstDeleted = true; });
    for (std::uint32_t s = 11; s < 20; ++s) {
        atlas->markSlotDirty(s, cell(32, 32));
    }
    QSGTexture* second = atlas->textureForProgressive(window.get());
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_FALSE(firstDeleted); // retired, not deleted while a frame may still draw it
    atlas.reset();
    renderOnce();
    EXPECT_TRUE(firstDeleted);
}

TEST_F(AtlasTextures, ReadyBandsUploadAFewPerCall)
{
    // 64 x 64 cells, 33 columns: one grid row is 540672 bytes, so a band holds 15 rows. 150 rows
    // of slots make ten bands.
    const std::uint32_t cols = 33;
    const std::uint32_t count = cols * 150;
    auto atlas = ThumbnailAtlas::allocateProgressive(
        64, 64, cols, 150, count, std::vector<std::int64_t>(count, 0), 1000000, 0, kx::kAtlasOpaqueBlack);
    ASSERT_TRUE(atlas);
    ASSERT_EQ(atlas->bandRows(), 15u);
    ASSERT_EQ(atlas->bandCount(), 10u);
    EXPECT_EQ(atlas->uploadReadyBands(window.get(), 4), 0); // nothing settled yet
    for (std::uint32_t s = 0; s < count; ++s) {
        atlas->markSlotSkipped(s);
    }
    EXPECT_EQ(atlas->uploadReadyBands(window.get(), 4), 4);
    EXPECT_NE(atlas->bandTexture(window.get(), 3), nullptr);
    EXPECT_EQ(atlas->bandTexture(window.get(), 4), nullptr);
    EXPECT_EQ(atlas->uploadReadyBands(window.get(), 4), 4);
    EXPECT_EQ(atlas->uploadReadyBands(window.get(), 4), 2);
    EXPECT_EQ(atlas->uploadReadyBands(window.get(), 4), 0);
    EXPECT_EQ(atlas->bandsUploaded(), 10);
    QSGTexture* band = atlas->bandTexture(window.get(), 9);
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->textureSize(), QSize(64 * 33, 64 * 15));
    EXPECT_EQ(atlas->bandTexture(window.get(), 10), nullptr);
    EXPECT_EQ(atlas->bandTexture(nullptr, 0), nullptr);
}

TEST_F(AtlasTextures, DestroyingTheAtlasDeletesTexturesOnTheRenderThreadOrAtOnce)
{
    auto atlas = solidAtlas(8, 8, 2, 2);
    QSGTexture* t = atlas->textureFor(window.get());
    ASSERT_NE(t, nullptr);
    bool deleted = false;
    QObject::connect(t, &QObject::destroyed, [&] { deleted = true; });
    atlas.reset();
    EXPECT_FALSE(deleted); // waits for the window's next frame
    renderOnce();
    EXPECT_TRUE(deleted);

    // With the window gone first, the texture goes with the atlas.
    auto other = solidAtlas(8, 8, 2, 2);
    QSGTexture* u = other->textureFor(window.get());
    ASSERT_NE(u, nullptr);
    bool uDeleted = false;
    QObject::connect(u, &QObject::destroyed, [&] { uDeleted = true; });
    window.reset();
    EXPECT_FALSE(uDeleted);
    other.reset();
    EXPECT_TRUE(uDeleted);
}

} // namespace
