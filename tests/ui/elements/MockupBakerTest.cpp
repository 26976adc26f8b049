// The mockup baker: canvas sizes, which layers each part draws, rotation, the slot filled with
// the sample photo cut to its shape, layer failures that skip only that layer, and a full bake
// against a reference composed pixel by pixel in the test.
#include "ui/editor/resource/elements/data/MockupBaker.h"

#include "support/ImageCompare.h"
#include "support/LogCapture.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"
#include "utils/Paths.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace fs = std::filesystem;

namespace kx::elements {
namespace {

constexpr int kTolerance = 2;

QString rectSvg(const char* fill, const char* extra = "")
{
    return QString::fromLatin1(
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><rect x="0" y="0" width="10" height="10" fill="%1" %2/></svg>)")
        .arg(QLatin1String(fill), QLatin1String(extra));
}

const QString kEllipseSvg = QStringLiteral(
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><ellipse cx="5" cy="5" rx="5" ry="5" fill="#000"/></svg>)");

FlowFrameElement layer(int type, double cx, double cy, double w, double h, QString svg = {}, QString src = {})
{
    FlowFrameElement e;
    e.type = type;
    e.uuid = QStringLiteral("layer-%1-%2").arg(type).arg(cx);
    e.centerX = cx;
    e.centerY = cy;
    e.width = w;
    e.height = h;
    e.svg = std::move(svg);
    e.src = std::move(src);
    return e;
}

FlowFrameManifest manifest(double w, double h, std::vector<FlowFrameElement> elements)
{
    FlowFrameManifest m;
    m.width = w;
    m.height = h;
    m.elements = std::move(elements);
    return m;
}

// The manifest as the deciphered asset file carries it.
QByteArray manifestFile(const FlowFrameManifest& m)
{
    QJsonArray elements;
    for (const FlowFrameElement& e : m.elements) {
        elements.append(QJsonObject { { "type", e.type }, { "uuid", e.uuid }, { "centerX", e.centerX },
            { "centerY", e.centerY }, { "width", e.width }, { "height", e.height }, { "radians", e.radians },
            { "svg", e.svg }, { "src", e.src } });
    }
    return QJsonDocument(QJsonObject { { "width", m.width }, { "height", m.height }, { "elements", elements } })
        .toJson();
}

bool fullyTransparent(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
    return true;
}

void expectNear(QRgb actual, QRgb expected, const char* what)
{
    SCOPED_TRACE(what);
    EXPECT_LE(std::abs(qRed(actual) - qRed(expected)), kTolerance) << std::hex << actual << " vs " << expected;
    EXPECT_LE(std::abs(qGreen(actual) - qGreen(expected)), kTolerance) << std::hex << actual << " vs " << expected;
    EXPECT_LE(std::abs(qBlue(actual) - qBlue(expected)), kTolerance) << std::hex << actual << " vs " << expected;
    EXPECT_LE(std::abs(qAlpha(actual) - qAlpha(expected)), kTolerance) << std::hex << actual << " vs " << expected;
}

std::vector<std::uint8_t> rgbaBytes(const QImage& image)
{
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(rgba.width() * rgba.height() * 4));
    for (int y = 0; y < rgba.height(); ++y) {
        const auto* line = rgba.constScanLine(y);
        out.insert(out.end(), line, line + rgba.width() * 4);
    }
    return out;
}

TEST(MockupBaker, SamplePhotoIsBuiltIn)
{
    const QImage& photo = maskPlaceholder();
    ASSERT_FALSE(photo.isNull());
    EXPECT_EQ(photo.size(), QSize(800, 800));
    EXPECT_EQ(&photo, &maskPlaceholder());
}

TEST(MockupBaker, CanvasSizeFollowsTheLongEdge)
{
    struct Case {
        double w, h;
        int longEdge;
        QSize size;
    };
    const Case cases[] = {
        { 1000, 500, 512, { 512, 256 } },
        { 10, 1000, 512, { 5, 512 } },
        { 0.5, 5000, 512, { 1, 512 } },
        { 300, 300, 512, { 512, 512 } },
        { 3, 2, 7, { 7, 5 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        const QImage image = bakeMockup(manifest(c.w, c.h, { layer(1, 0, 0, 0, 0) }), nullptr, c.longEdge, MockupFull);
        EXPECT_EQ(image.size(), c.size);
        EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
    }
    const auto one = { layer(1, 5, 5, 10, 10, rectSvg("#fff")) };
    EXPECT_TRUE(bakeMockup(manifest(0, 10, one), nullptr, 512, MockupFull).isNull());
    EXPECT_TRUE(bakeMockup(manifest(10, -1, one), nullptr, 512, MockupFull).isNull());
    EXPECT_TRUE(bakeMockup(manifest(10, 10, {}), nullptr, 512, MockupFull).isNull());
    EXPECT_TRUE(bakeMockup(manifest(10, 10, one), nullptr, 0, MockupFull).isNull());
}

TEST(MockupBaker, PartsSelectLayersAroundTheFirstSlot)
{
    // 100 x 100 design at 100 px: red left third, a slot in the middle third, blue right third.
    const auto red = layer(1, 16.5, 50, 33, 100, rectSvg("#ff0000"));
    const auto slot = layer(0, 50, 50, 34, 100, rectSvg("#000"));
    const auto blue = layer(1, 83.5, 50, 33, 100, rectSvg("#0000ff"));
    const FlowFrameManifest framed = manifest(100, 100, { red, slot, blue });

    const QImage under = bakeMockup(framed, nullptr, 100, MockupUnderlay);
    expectNear(under.pixel(10, 50), qRgb(255, 0, 0), "underlay keeps the layer below");
    EXPECT_EQ(qAlpha(under.pixel(50, 50)), 0);
    EXPECT_EQ(qAlpha(under.pixel(90, 50)), 0);

    const QImage over = bakeMockup(framed, nullptr, 100, MockupOverlay);
    EXPECT_EQ(qAlpha(over.pixel(10, 50)), 0);
    EXPECT_EQ(qAlpha(over.pixel(50, 50)), 0);
    expectNear(over.pixel(90, 50), qRgb(0, 0, 255), "overlay keeps the layer above");

    const QImage full = bakeMockup(framed, nullptr, 100, MockupFull);
    expectNear(full.pixel(10, 50), qRgb(255, 0, 0), "full: below");
    EXPECT_EQ(qAlpha(full.pixel(50, 50)), 255);
    expectNear(full.pixel(90, 50), qRgb(0, 0, 255), "full: above");

    // A slot first: nothing lies below it. No slot: everything lies below.
    const QImage slotFirst = bakeMockup(manifest(100, 100, { slot, red, blue }), nullptr, 100, MockupUnderlay);
    ASSERT_FALSE(slotFirst.isNull());
    EXPECT_TRUE(fullyTransparent(slotFirst));
    const FlowFrameManifest noSlot = manifest(100, 100, { red, blue });
    EXPECT_TRUE(fullyTransparent(bakeMockup(noSlot, nullptr, 100, MockupOverlay)));
    const QImage allBelow = bakeMockup(noSlot, nullptr, 100, MockupUnderlay);
    expectNear(allBelow.pixel(10, 50), qRgb(255, 0, 0), "no slot: red below");
    expectNear(allBelow.pixel(90, 50), qRgb(0, 0, 255), "no slot: blue below");
}

TEST(MockupBaker, SlotTakesThePhotoCentreInItsShape)
{
    // A 100 x 50 px slot shaped as an ellipse.
    const QImage slot = placeholderInShape(kEllipseSvg, QSize(100, 50));
    ASSERT_EQ(slot.size(), QSize(100, 50));
    const QImage photo = maskPlaceholder()
                             .scaled(100, 100, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                             .copy(0, 25, 100, 50)
                             .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (const QPoint corner : { QPoint(0, 0), QPoint(99, 0), QPoint(0, 49), QPoint(99, 49) })
        EXPECT_EQ(qAlpha(slot.pixel(corner)), 0) << corner.x() << "," << corner.y();
    for (const QPoint inside : { QPoint(50, 25), QPoint(30, 25), QPoint(50, 10) })
        expectNear(slot.pixel(inside), photo.pixel(inside), "inside the shape");

    // Baked into a manifest, at its own place.
    const QImage baked
        = bakeMockup(manifest(200, 100, { layer(4, 100, 50, 100, 50, kEllipseSvg) }), nullptr, 200, MockupFull);
    EXPECT_EQ(qAlpha(baked.pixel(51, 26)), 0);
    expectNear(baked.pixel(100, 50), photo.pixel(50, 25), "slot centre");

    test::LogCapture log;
    EXPECT_TRUE(placeholderInShape(QStringLiteral("<svg><unclosed"), QSize(10, 10)).isNull());
    EXPECT_TRUE(placeholderInShape(kEllipseSvg, QSize(0, 10)).isNull());
    EXPECT_EQ(log.count("[warning] elements: mockup mask element carries unrenderable svg, skipping it"), 1);
}

TEST(MockupBaker, RotationTurnsALayerAboutItsCentre)
{
    // A 60 x 10 bar in the middle of a 100 x 100 design, turned by a quarter.
    auto bar = layer(1, 50, 50, 60, 10, rectSvg("#00ff00"));
    bar.radians = std::numbers::pi / 2;
    const QImage image = bakeMockup(manifest(100, 100, { bar }), nullptr, 100, MockupFull);
    EXPECT_EQ(image.size(), QSize(100, 100));
    expectNear(image.pixel(50, 25), qRgb(0, 255, 0), "upper end of the turned bar");
    expectNear(image.pixel(50, 75), qRgb(0, 255, 0), "lower end of the turned bar");
    EXPECT_EQ(qAlpha(image.pixel(25, 50)), 0);
    EXPECT_EQ(qAlpha(image.pixel(75, 50)), 0);
}

TEST(MockupBaker, BrokenLayersAreSkippedOneByOne)
{
    test::TempDir dir("kx-mockup");
    QImage red(4, 4, QImage::Format_ARGB32);
    red.fill(qRgb(255, 0, 0));
    const QString redPath = toQString(dir.path() / "red-emb.png");
    ASSERT_TRUE(red.save(redPath));
    const QHash<QString, QString> images { { QStringLiteral("https://x/red.png"), redPath },
        { QStringLiteral("https://x/broken.png"), toQString(dir.path() / "missing.png") } };

    auto unknownBitmap = layer(2, 10, 10, 20, 20, {}, QStringLiteral("https://x/unknown.png"));
    unknownBitmap.uuid = QStringLiteral("unknown");
    auto brokenBitmap = layer(2, 30, 10, 20, 20, {}, QStringLiteral("https://x/broken.png"));
    brokenBitmap.uuid = QStringLiteral("broken");
    auto badSvg = layer(1, 50, 10, 20, 20, QStringLiteral("<svg><g>"));
    badSvg.uuid = QStringLiteral("bad-svg");
    auto kept = layer(3, 70, 10, 20, 20);
    kept.uuid = QStringLiteral("kind-three");
    const auto zero = layer(1, 50, 50, 0, 20, rectSvg("#fff"));
    const auto bitmap = layer(2, 10, 50, 20, 20, {}, QStringLiteral("https://x/red.png"));
    const auto vector = layer(1, 50, 50, 20, 20, rectSvg("#0000ff"));
    const FlowFrameManifest m = manifest(100, 100, { unknownBitmap, brokenBitmap, badSvg, kept, zero, bitmap, vector });

    test::LogCapture log;
    const QImage image = bakeMockup(m, &images, 100, MockupFull);
    expectNear(image.pixel(10, 50), qRgb(255, 0, 0), "bitmap from the local map");
    expectNear(image.pixel(50, 50), qRgb(0, 0, 255), "vector");
    EXPECT_EQ(qAlpha(image.pixel(10, 10)), 0);
    EXPECT_EQ(log.count("[warning] elements: mockup bitmap element 'unknown' has no local image yet, skipping it"), 1);
    EXPECT_EQ(log.count("[warning] elements: mockup bitmap element 'broken' has no local image yet, skipping it"), 1);
    EXPECT_EQ(log.count("[warning] elements: mockup svg element 'bad-svg' is unrenderable, skipping it"), 1);
    EXPECT_EQ(log.count("[warning] elements: mockup element 'kind-three' has unhandled type 3, skipping it"), 1);
    EXPECT_EQ(log.lines().size(), 4u) << log.dump(); // the zero-sized layer is silent

    log.clear();
    const QImage noMap = bakeMockup(m, nullptr, 100, MockupFull);
    EXPECT_EQ(log.count("has no local image yet"), 3);
    EXPECT_EQ(qAlpha(noMap.pixel(10, 50)), 0);
    expectNear(noMap.pixel(50, 50), qRgb(0, 0, 255), "vector without a map");
}

TEST(MockupBaker, BitmapLayersTakePngSvgAndAnimatedWebp)
{
    test::TempDir dir("kx-mockup");
    QImage png(8, 8, QImage::Format_ARGB32);
    png.fill(qRgb(255, 0, 0));
    const fs::path pngPath = dir.path() / "a-emb.png";
    ASSERT_TRUE(png.save(toQString(pngPath)));
    const fs::path svgPath = dir.path() / "b-emb.svg";
    test::writeFile(svgPath, rectSvg("#0000ff").toStdString());
    const fs::path webpPath = dir.path() / "c-emb.webp";
    int exitCode = -1;
    test::runProgram({ KX_FFMPEG, "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=0x00ff00:s=16x16:d=0.3:r=10",
                         "-c:v", "libwebp_anim", "-loop", "0", webpPath.string() },
        &exitCode);
    ASSERT_EQ(exitCode, 0);

    const QHash<QString, QString> images { { QStringLiteral("png"), toQString(pngPath) },
        { QStringLiteral("svg"), toQString(svgPath) }, { QStringLiteral("webp"), toQString(webpPath) } };
    const FlowFrameManifest m = manifest(90, 30,
        { layer(2, 15, 15, 30, 30, {}, QStringLiteral("png")), layer(2, 45, 15, 30, 30, {}, QStringLiteral("svg")),
            layer(2, 75, 15, 30, 30, {}, QStringLiteral("webp")) });
    test::LogCapture log;
    const QImage image = bakeMockup(m, &images, 90, MockupFull);
    expectNear(image.pixel(15, 15), qRgb(255, 0, 0), "png");
    expectNear(image.pixel(45, 15), qRgb(0, 0, 255), "svg");
    expectNear(image.pixel(75, 15), qRgb(0, 255, 0), "animated webp, first frame");
    EXPECT_TRUE(log.lines().empty()) << log.dump();
}

TEST(MockupBaker, FullBakeMatchesAComposedReference)
{
    test::TempDir dir("kx-mockup");
    QImage red(10, 10, QImage::Format_ARGB32);
    red.fill(qRgb(230, 20, 30));
    const QString redPath = toQString(dir.path() / "deco-emb.png");
    ASSERT_TRUE(red.save(redPath));
    const QHash<QString, QString> images { { QStringLiteral("deco"), redPath } };

    // Design 200 x 100 at a long edge of 400 (k = 2); every box lies on whole pixels.
    const auto m = parseFlowFrameManifest(manifestFile(manifest(200, 100,
        { layer(1, 100, 50, 200, 100, rectSvg("#204080")), // background
            layer(0, 100, 50, 80, 60, rectSvg("#000")), // slot: 160 x 120 px at (120, 40)
            layer(2, 40, 20, 20, 20, {}, QStringLiteral("deco")), // 40 x 40 px at (60, 20)
            layer(1, 170, 75, 40, 30, rectSvg("#00ff00", R"(fill-opacity="0.5")")) }))); // 80 x 60 px at (300, 120)
    ASSERT_TRUE(m);
    const QImage baked = bakeMockup(*m, &images, 400, MockupFull);
    ASSERT_EQ(baked.size(), QSize(400, 200));

    QImage expected(400, 200, QImage::Format_ARGB32_Premultiplied);
    expected.fill(qRgb(0x20, 0x40, 0x80));
    const QImage photo = maskPlaceholder()
                             .scaled(160, 160, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                             .copy(0, 20, 160, 120);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x)
            expected.setPixel(120 + x, 40 + y, photo.pixel(x, y) | 0xff000000u);
    for (int y = 20; y < 60; ++y)
        for (int x = 60; x < 100; ++x)
            expected.setPixel(x, y, qRgb(230, 20, 30));
    for (int y = 120; y < 180; ++y)
        for (int x = 300; x < 380; ++x) {
            const QRgb under = expected.pixel(x, y);
            expected.setPixel(x, y, qRgb((qRed(under) + 1) / 2, (qGreen(under) + 255 + 1) / 2, (qBlue(under) + 1) / 2));
        }

    test::ImageCompareOptions options;
    options.tolerance = kTolerance;
    options.name = "mockup-full-bake";
    const auto result = test::compareImages(rgbaBytes(baked), rgbaBytes(expected), 400, 200, options);
    EXPECT_TRUE(result.ok) << result.report;
}

} // namespace
} // namespace kx::elements
