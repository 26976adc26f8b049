#include "ui/timeline/images/TimelineImageProviders.h"

#include "core/atlas/ThumbnailAtlasRegistry.h"
#include "core/pictogram/PictogramCache.h"
#include "core/pictogram/PictogramWorker.h"

#include <QPainter>
#include <QUrlQuery>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

namespace kx {

namespace {

int boundedInt(const QUrlQuery& query, const char* key, int fallback, int cap)
{
    bool ok = false;
    const int value = query.queryItemValue(QString::fromLatin1(key)).toInt(&ok);
    if (!ok || value <= 0)
        return fallback;
    return std::min(value, cap);
}

QImage finish(QImage image, QSize* size)
{
    if (size)
        *size = image.size();
    return image;
}

} // namespace

QImage transparentPixel()
{
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

PictogramRequest parsePictogramId(const QString& id)
{
    PictogramRequest r;
    const qsizetype mark = id.indexOf(QLatin1Char('?'));
    if (mark <= 0)
        return r;
    r.path = id.left(mark);
    const QUrlQuery query(id.mid(mark + 1));
    bool okUs = false;
    bool okDur = false;
    bool okW = false;
    bool okH = false;
    r.us = query.queryItemValue(QStringLiteral("us")).toLongLong(&okUs);
    r.dur = query.queryItemValue(QStringLiteral("dur")).toLongLong(&okDur);
    r.w = query.queryItemValue(QStringLiteral("w")).toInt(&okW);
    r.h = query.queryItemValue(QStringLiteral("h")).toInt(&okH);

    QString color = query.queryItemValue(QStringLiteral("color"));
    if (color.startsWith(QLatin1Char('#')))
        color.remove(0, 1);
    bool okColor = false;
    const uint n = color.size() == 8 ? color.toUInt(&okColor, 16) : 0;
    if (okColor)
        r.color = QColor(static_cast<int>(n >> 24), static_cast<int>((n >> 16) & 255), static_cast<int>((n >> 8) & 255),
            static_cast<int>(n & 255));

    r.barW = boundedInt(query, "barW", 1, 16);
    r.pitch = std::max(boundedInt(query, "pitch", 2, 32), r.barW);
    // A side above kMaxPictogramSide would make a single request allocate gigabytes: refused as
    // malformed like any other unusable size.
    r.valid = okUs && okDur && okW && okH && r.dur > 0 && r.w > 0 && r.h > 0 && r.w <= kMaxPictogramSide
        && r.h <= kMaxPictogramSide;
    return r;
}

QImage drawPictogramBars(const PictogramRequest& r, const float* levels, std::size_t count)
{
    QImage image(r.w, r.h, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return transparentPixel();
    image.fill(Qt::transparent);
    if (!levels || count == 0)
        return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const auto n = static_cast<std::int64_t>(count);
    const int base = r.h - 1;
    const double full = r.h >= 2 ? r.h - 1 : 0;
    for (int x = 0;; x += r.pitch) {
        const std::int64_t i0 = static_cast<std::int64_t>(x) * n / r.w;
        if (i0 >= n)
            break;
        const std::int64_t ceilEnd = (static_cast<std::int64_t>(x + r.pitch) * n + r.w - 1) / r.w;
        const std::int64_t i1 = std::min(n, std::max(i0 + 1, ceilEnd));
        double sum = 0.0;
        float peak = 0.0f;
        for (std::int64_t i = i0; i < i1; ++i) {
            sum += levels[i];
            peak = std::max(peak, levels[i]);
        }
        const double f = 0.2 * (sum / static_cast<double>(i1 - i0)) + 0.8 * peak;
        const int b = static_cast<int>(std::lround(full * f));
        painter.fillRect(x, base - b, std::min(r.w - x, r.barW), b + 1, r.color);
        if (x + r.pitch >= r.w)
            break;
    }
    return image;
}

PictogramImageProvider::PictogramImageProvider(PictogramCache* cache, PictogramWorker* worker)
    : QQuickImageProvider(QQuickImageProvider::Image)
    , m_cache(cache)
    , m_worker(worker)
{
}

QImage PictogramImageProvider::requestImage(const QString& id, QSize* size, const QSize&)
{
    const PictogramRequest r = parsePictogramId(id);
    if (!r.valid) {
        spdlog::warn("PictogramImageProvider: malformed id '{}'", id.toStdString());
        return finish(transparentPixel(), size);
    }
    if (!m_cache || r.path.isEmpty())
        return finish(transparentPixel(), size);
    const std::string key = r.path.toStdString();
    std::optional<std::vector<float>> levels = m_cache->find(key);
    if (!levels) {
        if (m_worker)
            m_worker->enqueue(key);
        return finish(transparentPixel(), size);
    }
    const std::span<const float> range = PictogramCache::sliceFor(*levels, r.us, r.dur);
    return finish(drawPictogramBars(r, range.data(), range.size()), size);
}

AtlasHeroImageProvider::AtlasHeroImageProvider(ThumbnailAtlasRegistry* registry)
    : QQuickImageProvider(QQuickImageProvider::Image)
    , m_registry(registry)
{
}

QImage AtlasHeroImageProvider::requestImage(const QString& id, QSize* size, const QSize&)
{
    const QString hash = id.section(QLatin1Char('?'), 0, 0);
    if (!m_registry || hash.isEmpty())
        return finish(transparentPixel(), size);
    QImage hero = m_registry->heroFrameFor(hash);
    if (hero.isNull()) {
        spdlog::debug("AtlasHeroImageProvider: hero miss for hash='{}' (build not yet emitted firstFrameReady, or "
                      "hero already released after Ready)",
            hash.toStdString());
        return finish(transparentPixel(), size);
    }
    return finish(std::move(hero), size);
}

} // namespace kx
