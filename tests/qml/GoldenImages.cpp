#include "GoldenImages.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdlib>

namespace kx::test {

namespace {

// Per channel: llvmpipe now and then rounds a few antialiased edge pixels one or two steps apart between runs.
constexpr int kTolerance = 4;

void applyMasks(QImage& image, const QVariantList& masks, qreal ratio)
{
    if (masks.isEmpty())
        return;
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QVariant& mask : masks) {
        const QRectF r = mask.toRectF();
        painter.fillRect(QRectF(r.topLeft() * ratio, r.size() * ratio), Qt::transparent);
    }
}

} // namespace

GoldenImages::GoldenImages(QString goldenDir, QObject* parent)
    : QObject(parent)
    , m_goldenDir(std::move(goldenDir))
{
}

QString GoldenImages::compare(QQuickItem* item, const QString& name, const QVariantList& masks) const
{
    if (!item || !item->window())
        return QStringLiteral("no item in a window to grab");
    QQuickWindow* window = item->window();
    const qreal ratio = window->effectiveDevicePixelRatio();
    const QRectF scene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const QRect pixels = QRectF(scene.topLeft() * ratio, scene.size() * ratio).toAlignedRect();
    QImage actual = window->grabWindow().convertToFormat(QImage::Format_ARGB32).copy(pixels);
    applyMasks(actual, masks, ratio);

    QString fileName = name;
    if (!qFuzzyCompare(ratio, 1.0))
        fileName += QStringLiteral("@%1x").arg(ratio);
    const QString goldenPath = QDir(m_goldenDir).filePath(fileName + QStringLiteral(".png"));

    const char* update = std::getenv("KX_UPDATE_GOLDENS");
    if (update && QByteArray(update) == "1") {
        QDir().mkpath(m_goldenDir);
        return actual.save(goldenPath) ? QString() : QStringLiteral("could not write ") + goldenPath;
    }
    QImage golden(goldenPath);
    if (golden.isNull())
        return QStringLiteral("golden missing: %1 (run with KX_UPDATE_GOLDENS=1)").arg(goldenPath);
    golden = golden.convertToFormat(QImage::Format_ARGB32);
    applyMasks(golden, masks, ratio);

    const QString outDir = QDir::current().filePath(QStringLiteral("golden-failures"));
    auto writeFailure = [&](const QImage& diff) {
        QDir().mkpath(outDir);
        actual.save(QDir(outDir).filePath(fileName + QStringLiteral(".actual.png")));
        golden.save(QDir(outDir).filePath(fileName + QStringLiteral(".expected.png")));
        if (!diff.isNull())
            diff.save(QDir(outDir).filePath(fileName + QStringLiteral(".diff.png")));
    };
    if (golden.size() != actual.size()) {
        writeFailure(QImage());
        return QStringLiteral("size %1x%2, golden %3x%4; images in %5")
            .arg(actual.width())
            .arg(actual.height())
            .arg(golden.width())
            .arg(golden.height())
            .arg(outDir);
    }
    QImage diff(actual.size(), QImage::Format_ARGB32);
    diff.fill(Qt::black);
    int over = 0;
    int worst = 0;
    for (int y = 0; y < actual.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(actual.constScanLine(y));
        const auto* g = reinterpret_cast<const QRgb*>(golden.constScanLine(y));
        auto* d = reinterpret_cast<QRgb*>(diff.scanLine(y));
        for (int x = 0; x < actual.width(); ++x) {
            const int delta = std::max({ std::abs(qRed(a[x]) - qRed(g[x])), std::abs(qGreen(a[x]) - qGreen(g[x])),
                std::abs(qBlue(a[x]) - qBlue(g[x])), std::abs(qAlpha(a[x]) - qAlpha(g[x])) });
            worst = std::max(worst, delta);
            if (delta > kTolerance) {
                ++over;
                d[x] = qRgb(255, 0, 0);
            }
        }
    }
    if (over == 0)
        return {};
    writeFailure(diff);
    return QStringLiteral("%1 pixels differ by more than %2/255 (worst %3); images in %4")
        .arg(over)
        .arg(kTolerance)
        .arg(worst)
        .arg(outDir);
}

} // namespace kx::test
