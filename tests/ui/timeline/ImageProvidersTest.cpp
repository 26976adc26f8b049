// The waveform and hero image providers called directly: bars drawn from known levels, the id's
// options, a miss that queues the landed generator, hero frames of an atlas built from a lavfi
// clip by the landed builder, and the 1 x 1 placeholder for every miss or damaged input.
#include "core/atlas/ThumbnailAtlasRegistry.h"
#include "core/pictogram/PictogramCache.h"
#include "core/pictogram/PictogramGenerator.h"
#include "core/pictogram/PictogramWorker.h"
#include "ui/timeline/images/TimelineImageProviders.h"

#include "support/MediaFixtures.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace kx {
namespace {

bool isPlaceholder(const QImage& image)
{
    return image.size() == QSize(1, 1) && qAlpha(image.pixel(0, 0)) == 0;
}

// Rows of column x that are painted (alpha above 0).
int paintedRows(const QImage& image, int x)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        n += qAlpha(image.pixel(x, y)) > 0;
    return n;
}

class PictogramProviderTest : public ::testing::Test {
protected:
    PictogramCache cache { 64 << 20, QString() };
    PictogramWorker worker { &cache };
    PictogramImageProvider provider { &cache, &worker };

    QImage request(const QString& id)
    {
        QSize size;
        const QImage image = provider.requestImage(id, &size, QSize(7, 7));
        EXPECT_EQ(size, image.size());
        return image;
    }
};

TEST_F(PictogramProviderTest, BarsFromKnownLevels)
{
    // One second of levels: 0.5 everywhere, with one full peak at level 100.
    std::vector<float> levels(480, 0.5f);
    levels[100] = 1.0f;
    cache.store("/media/a.wav", levels);
    const QImage image = request("/media/a.wav?us=0&dur=1000000&w=100&h=20");
    ASSERT_EQ(image.size(), QSize(100, 20));
    // 50 bars, 1 px wide every 2 px. Bar at x covers levels floor(x*480/100) .. ceil((x+2)*480/100).
    EXPECT_EQ(paintedRows(image, 1), 0);
    // A bar of plain 0.5 levels: round(19 * 0.5) = 10 px plus the bottom line.
    EXPECT_EQ(paintedRows(image, 0), 11);
    // The bar holding the peak (level 100 lies in the bar at x = 20): 0.2 * mean + 0.8 * 1.
    const double mean = (9 * 0.5 + 1.0 + 0.5) / 11.0; // levels 96..106
    EXPECT_EQ(paintedRows(image, 20), static_cast<int>(std::lround(19 * (0.2 * mean + 0.8))) + 1);
    const QColor c = image.pixelColor(0, 19);
    EXPECT_EQ(c.alpha(), 128); // default colour: white at alpha 128
    EXPECT_EQ(c.red(), 255);
}

TEST_F(PictogramProviderTest, IdOptions)
{
    struct Case {
        const char* query;
        int barW;
        int pitch;
        QColor color;
        bool valid;
    };
    const QColor white128(255, 255, 255, 128);
    const std::vector<Case> cases = {
        { "us=0&dur=5&w=10&h=4", 1, 2, white128, true }, { "us=0&dur=5&w=10&h=4&barW=3&pitch=2", 3, 3, white128, true },
        { "us=0&dur=5&w=10&h=4&barW=40&pitch=0", 16, 16, white128, true },
        { "us=0&dur=5&w=10&h=4&pitch=99", 1, 32, white128, true },
        { "us=0&dur=5&w=10&h=4&color=ff000080", 1, 2, QColor(255, 0, 0, 128), true },
        { "us=0&dur=5&w=10&h=4&color=%23ff000080", 1, 2, QColor(255, 0, 0, 128), true },
        { "us=0&dur=5&w=10&h=4&color=red", 1, 2, white128, true }, { "us=0&dur=0&w=10&h=4", 1, 2, white128, false },
        { "us=x&dur=5&w=10&h=4", 1, 2, white128, false }, { "us=0&dur=5&h=4", 1, 2, white128, false },
        { "us=0&dur=5&w=100000&h=100000", 1, 2, white128, false }, // gigabytes: refused
    };
    for (const Case& c : cases) {
        const PictogramRequest r = parsePictogramId(QStringLiteral("/p.wav?") + QString::fromLatin1(c.query));
        EXPECT_EQ(r.valid, c.valid) << c.query;
        EXPECT_EQ(r.barW, c.barW) << c.query;
        EXPECT_EQ(r.pitch, c.pitch) << c.query;
        EXPECT_EQ(r.color, c.color) << c.query;
    }
    EXPECT_FALSE(parsePictogramId("?us=0&dur=5&w=1&h=1").valid); // empty path
    EXPECT_FALSE(parsePictogramId("/p.wav").valid); // no query at all
    EXPECT_TRUE(isPlaceholder(request("/p.wav")));
}

TEST_F(PictogramProviderTest, RangePastTheLevelsGivesAnEmptyImageOfTheRequestedSize)
{
    cache.store("/media/b.wav", std::vector<float>(480, 1.0f));
    const QImage image = request("/media/b.wav?us=5000000&dur=1000000&w=30&h=10");
    ASSERT_EQ(image.size(), QSize(30, 10));
    for (int x = 0; x < 30; ++x)
        EXPECT_EQ(paintedRows(image, x), 0);
}

TEST_F(PictogramProviderTest, AMissQueuesTheGeneratorAndALaterRequestDraws)
{
    test::ClipSpec spec;
    spec.video = false;
    spec.container = "wav";
    spec.audioCodec = "pcm_s16le";
    spec.durationSec = 1.0;
    const std::string path = test::makeClip(spec).string();
    worker.setGenerator([](const std::string& key) -> std::optional<std::vector<float>> {
        PictogramGenerator::Result r = PictogramGenerator::generate(key);
        if (r.status != PictogramGenerator::Ok)
            return std::nullopt;
        return std::move(r.levels);
    });
    const QString id = QString::fromStdString(path) + "?us=0&dur=1000000&w=50&h=16&v=0";
    EXPECT_TRUE(isPlaceholder(request(id)));
    EXPECT_EQ(worker.pendingCount(), 1u);
    worker.processOne(path);
    const QImage drawn = request(id);
    ASSERT_EQ(drawn.size(), QSize(50, 16));
    EXPECT_GT(paintedRows(drawn, 0), 1); // a 440 Hz tone, well above silence

    // A damaged media file: no levels, so nothing is drawn (whether the worker remembers the
    // failure as an empty entry or not).
    const std::string broken = (std::filesystem::temp_directory_path() / "kx-broken-audio.wav").string();
    QFile f(QString::fromStdString(broken));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("RIFF....WAVEjunk");
    f.close();
    worker.processOne(broken);
    const QImage nothing = request(QString::fromStdString(broken) + "?us=0&dur=1000&w=5&h=5");
    for (int x = 0; x < nothing.width(); ++x)
        EXPECT_EQ(paintedRows(nothing, x), 0);
    QFile::remove(QString::fromStdString(broken));
}

TEST(PictogramProvider, WithoutCacheEverythingIsAPlaceholder)
{
    PictogramImageProvider provider(nullptr, nullptr);
    QSize size;
    EXPECT_TRUE(isPlaceholder(provider.requestImage("/x.wav?us=0&dur=5&w=10&h=4", &size, {})));
    EXPECT_EQ(size, QSize(1, 1));
}

bool waitFor(const std::function<bool()>& done, int ms = 30000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

TEST(AtlasHeroProvider, HeroOfABuiltAtlasAndPlaceholdersForMisses)
{
    test::ClipSpec spec;
    spec.durationSec = 3.0;
    spec.audio = false;
    spec.videoSource = "testsrc2";
    const std::filesystem::path clip = test::makeClip(spec);
    test::TempDir dir("kx-hero");
    ThumbnailAtlasRegistry registry;
    AtlasHeroImageProvider provider(&registry);
    QSize size;
    const QString hash = "0123456789abcdef";
    EXPECT_TRUE(isPlaceholder(provider.requestImage(hash, &size, {}))); // not built yet
    QSignalSpy ready(&registry, &ThumbnailAtlasRegistry::atlasReady);
    registry.ensureBuilt(hash, QString::fromStdString(clip.string()), dir.path(), 1, 0, 0, 0);
    ASSERT_TRUE(waitFor([&] { return ready.count() == 1; }));

    const QImage hero = provider.requestImage(hash + "?v=3", &size, QSize(5, 5));
    EXPECT_EQ(hero.size(), registry.heroFrameFor(hash).size());
    EXPECT_GT(hero.width(), 1);
    EXPECT_EQ(size, hero.size());
    EXPECT_TRUE(isPlaceholder(provider.requestImage("fedcba9876543210", &size, {})));
    EXPECT_TRUE(isPlaceholder(provider.requestImage("", &size, {})));

    // A damaged sidecar is refused by the registry: no atlas, and the hero stays a placeholder.
    ThumbnailAtlasRegistry again;
    AtlasHeroImageProvider fresh(&again);
    const std::filesystem::path sidecar = ThumbnailAtlasRegistry::sidecarPathFor(dir.path(), hash);
    QFile f(QString::fromStdString(sidecar.string()));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.resize(40);
    f.close();
    EXPECT_FALSE(again.tryLoadFromDisk(hash, dir.path(), 0, 0));
    EXPECT_EQ(again.atlasFor(hash), nullptr);
    EXPECT_TRUE(isPlaceholder(fresh.requestImage(hash, &size, {})));
    AtlasHeroImageProvider none(nullptr);
    EXPECT_TRUE(isPlaceholder(none.requestImage(hash, &size, {})));
}

} // namespace
} // namespace kx
