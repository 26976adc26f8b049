#pragma once

// Image providers of the timeline's QML:
//   image://kxwave/<source path>?us=..&dur=..&w=..&h=..[&color=RRGGBBAA][&barW=..][&pitch=..]
//     the waveform of a source range as vertical bars, drawn from the pictogram cache's levels;
//   image://kxatlashero/<asset hash>[?v=..]
//     the hero frame the atlas registry keeps while the asset's filmstrip is being built.
// Both are synchronous, may run on Qt's image threads, and answer every miss with a 1 x 1
// transparent image.

#include <QColor>
#include <QImage>
#include <QQuickImageProvider>
#include <QString>

#include <cstdint>

namespace kx {

class PictogramCache;
class PictogramWorker;
class ThumbnailAtlasRegistry;

// Largest width or height of a waveform image.
inline constexpr int kMaxPictogramSide = 16384;

// The parsed id of a waveform request.
struct PictogramRequest {
    QString path;
    std::int64_t us = 0;
    std::int64_t dur = 0;
    int w = 0;
    int h = 0;
    QColor color { 255, 255, 255, 128 };
    int barW = 1;
    int pitch = 2;
    bool valid = false;
};

PictogramRequest parsePictogramId(const QString& id);

// Draws the bars of `levels` (the levels of the requested range) into a w x h image.
QImage drawPictogramBars(const PictogramRequest& request, const float* levels, std::size_t count);

QImage transparentPixel();

class PictogramImageProvider : public QQuickImageProvider {
public:
    static constexpr const char* kId = "kxwave";

    PictogramImageProvider(PictogramCache* cache, PictogramWorker* worker);
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

private:
    PictogramCache* m_cache;
    PictogramWorker* m_worker;
};

class AtlasHeroImageProvider : public QQuickImageProvider {
public:
    static constexpr const char* kId = "kxatlashero";

    explicit AtlasHeroImageProvider(ThumbnailAtlasRegistry* registry);
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

private:
    ThumbnailAtlasRegistry* m_registry;
};

} // namespace kx
