// The filmstrip item in a real Qt Quick window: cells drawn from a prebuilt atlas loaded through
// the registry (tile colours known), reversed sampling, the solid fallback without an atlas, and a
// progressive atlas drawn while its build is still running.
#include "core/atlas/ThumbnailAtlas.h"
#include "core/atlas/ThumbnailAtlasBuilder.h"
#include "core/atlas/ThumbnailAtlasRegistry.h"
#include "ui/timeline/filmstrip/TimelineThumbStrip.h"

#include "support/TempDir.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

namespace kx {
namespace {

const bool kBasicRenderLoop = [] {
    setenv("QSG_RENDER_LOOP", "basic", 1);
    return true;
}();

constexpr int kTile = 16;
const QRgb kColours[4] = { qRgb(230, 20, 20), qRgb(20, 200, 40), qRgb(30, 40, 220), qRgb(240, 220, 30) };
const QRgb kBackground = qRgb(10, 10, 10);

bool waitFor(const std::function<bool()>& done, int timeoutMs = 15000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

QImage tileImage(int i)
{
    QImage image(kTile, kTile, QImage::Format_ARGB32_Premultiplied);
    image.fill(kColours[i]);
    return image;
}

// Four solid tiles in one row, one per second of source.
std::unique_ptr<ThumbnailAtlas> solidAtlas()
{
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kTile * kTile * 4 * 4));
    auto* words = reinterpret_cast<std::uint32_t*>(pixels.data());
    for (int y = 0; y < kTile; ++y)
        for (int x = 0; x < kTile * 4; ++x)
            words[y * kTile * 4 + x] = kColours[x / kTile];
    return ThumbnailAtlas::fromInMemory(
        kTile, kTile, 4, 1, 4, { 0, 1000000, 2000000, 3000000 }, std::move(pixels), 1000000, 0);
}

bool near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) <= 8 && std::abs(qGreen(a) - qGreen(b)) <= 8
        && std::abs(qBlue(a) - qBlue(b)) <= 8;
}

class FilmstripPixelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kBasicRenderLoop);
        window = std::make_unique<QQuickWindow>();
        window->setColor(QColor(kBackground));
        window->resize(200, 60);
        strip = new TimelineThumbStrip(window->contentItem());
        // Four 40 px cells with 1 px gaps: 4 x 41 + 1 px.
        strip->setWidth(165);
        strip->setHeight(40);
        strip->setMediaEndUs(3000000); // cell centres at 0.375, 1.125, 1.875 and 2.625 s
        window->show();
        ASSERT_TRUE(waitFor([&] { return window->isSceneGraphInitialized(); })) << "no scene graph";
    }
    void TearDown() override { window.reset(); }

    // The colour at the centre of each cell, after the scene settled.
    std::vector<QRgb> cellColours()
    {
        QImage frame;
        for (int i = 0; i < 3; ++i)
            frame = window->grabWindow();
        const qreal d = window->effectiveDevicePixelRatio();
        std::vector<QRgb> out;
        for (int c = 0; c < 4; ++c)
            out.push_back(frame.pixel(static_cast<int>((c * 41 + 20) * d), static_cast<int>(20 * d)));
        return out;
    }

    void expectColours(const std::vector<int>& tiles)
    {
        const std::vector<QRgb> got = cellColours();
        for (std::size_t c = 0; c < tiles.size(); ++c) {
            const QRgb want = tiles[c] < 0 ? kBackground : kColours[tiles[c]];
            EXPECT_TRUE(near(got[c], want)) << "cell " << c << " got " << std::hex << got[c] << " want " << want;
        }
    }

    std::unique_ptr<QQuickWindow> window;
    TimelineThumbStrip* strip = nullptr;
};

TEST_F(FilmstripPixelTest, CellsShowTheirTilesForwardAndReversed)
{
    test::TempDir dir("kx-strip");
    const QString hash = "00112233aabbccdd";
    const auto atlas = solidAtlas();
    ASSERT_TRUE(atlas && atlas->isValid());
    ASSERT_TRUE(ThumbnailAtlasBuilder::writeSidecar(*atlas, ThumbnailAtlasRegistry::sidecarPathFor(dir.path(), hash)));
    ThumbnailAtlasRegistry registry;
    ASSERT_TRUE(registry.tryLoadFromDisk(hash, dir.path(), 0, 0));

    strip->setAtlasId(hash);
    expectColours({ -1, -1, -1, -1 }); // no registry yet: the solid colour behind shows through
    strip->setRegistry(&registry);
    expectColours({ 0, 1, 2, 3 });
    strip->setIsReverse(true);
    expectColours({ 3, 2, 1, 0 });
    // A registry of another kind leaves the strip empty.
    QObject notARegistry;
    strip->setRegistry(&notARegistry);
    expectColours({ -1, -1, -1, -1 });
}

TEST_F(FilmstripPixelTest, AProgressiveAtlasIsDrawnWhileItBuilds)
{
    test::TempDir dir("kx-strip-progressive");
    std::atomic<bool> release { false };
    ThumbnailAtlasRegistry::Options options;
    options.build = [&release](const ThumbnailAtlasRegistry::BuildJob&, const std::filesystem::path& sidecar,
                        const std::atomic<bool>* cancel, const ThumbnailAtlasBuilder::HeroFrameCallback& onHero,
                        const ThumbnailAtlasBuilder::ProgressiveAtlasCallback& onProgressive,
                        const ThumbnailAtlasBuilder::SlotReadyCallback& onSlot) {
        std::shared_ptr<ThumbnailAtlas> progressive(ThumbnailAtlas::allocateProgressive(
            kTile, kTile, 4, 1, 4, { 0, 1000000, 2000000, 3000000 }, 1000000, 0, 0xff000000u));
        onHero(tileImage(0));
        onProgressive(progressive);
        for (std::uint32_t slot = 0; slot < 2; ++slot) {
            progressive->markSlotDirty(slot, tileImage(static_cast<int>(slot)));
            onSlot(slot, tileImage(static_cast<int>(slot)));
        }
        while (!release.load() && !cancel->load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ThumbnailAtlasBuilder::BuildResult result;
        result.atlas = solidAtlas();
        if (!ThumbnailAtlasBuilder::writeSidecar(*result.atlas, sidecar))
            result.atlas.reset();
        return result;
    };
    ThumbnailAtlasRegistry registry(options);
    const QString hash = "99887766554433ff";
    strip->setAtlasId(hash);
    strip->setRegistry(&registry);
    QSignalSpy progressive(&registry, &ThumbnailAtlasRegistry::atlasProgressiveStarted);
    QSignalSpy ready(&registry, &ThumbnailAtlasRegistry::atlasReady);
    registry.ensureBuilt(hash, "/media/clip.mp4", dir.path(), 1, 3000000, 0, 0);
    ASSERT_TRUE(waitFor([&] { return progressive.count() == 1; }));
    // The first two slots arrived; the others still hold the fill colour (opaque black).
    const std::vector<QRgb> building = cellColours();
    EXPECT_TRUE(near(building[0], kColours[0]));
    EXPECT_TRUE(near(building[1], kColours[1]));
    EXPECT_TRUE(near(building[3], qRgb(0, 0, 0)));
    release = true;
    ASSERT_TRUE(waitFor([&] { return ready.count() == 1; }));
    expectColours({ 0, 1, 2, 3 });
}

} // namespace
} // namespace kx
