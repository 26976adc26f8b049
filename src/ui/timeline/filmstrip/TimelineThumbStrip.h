#pragma once

// The filmstrip of a video slice: a row of equally spaced thumbnail cells sampled from the slice's
// thumbnail atlas, one textured quad per visible cell (at most 200). Draws nothing until the atlas
// exists, so the delegate's colour behind it shows through; follows a building atlas as its slots
// and bands arrive (repaints at most every 100 ms for slot arrivals, uploads at most 4 bands per
// frame). Never creates or deletes textures itself: the atlas owns them per window.
//
// Threads: properties and registry signals on the GUI thread; updatePaintNode on the scene-graph
// render thread while the GUI thread is blocked.

#include "ui/timeline/filmstrip/FilmstripGeometry.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QSGTexture;

namespace kx {

class ThumbnailAtlas;
class ThumbnailAtlasRegistry;

class TimelineThumbStrip : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString atlasId READ atlasId WRITE setAtlasId NOTIFY atlasIdChanged)
    Q_PROPERTY(qint64 mediaBeginUs READ mediaBeginUs WRITE setMediaBeginUs NOTIFY mediaBeginUsChanged)
    Q_PROPERTY(qint64 mediaEndUs READ mediaEndUs WRITE setMediaEndUs NOTIFY mediaEndUsChanged)
    Q_PROPERTY(double pixelsPerSecond READ pixelsPerSecond WRITE setPixelsPerSecond NOTIFY pixelsPerSecondChanged)
    Q_PROPERTY(double viewportLeftPx READ viewportLeftPx WRITE setViewportLeftPx NOTIFY viewportLeftPxChanged)
    Q_PROPERTY(double viewportWidthPx READ viewportWidthPx WRITE setViewportWidthPx NOTIFY viewportWidthPxChanged)
    Q_PROPERTY(bool isReverse READ isReverse WRITE setIsReverse NOTIFY isReverseChanged)
    Q_PROPERTY(double cellSize READ cellSize WRITE setCellSize NOTIFY cellSizeChanged)
    Q_PROPERTY(double cellGap READ cellGap WRITE setCellGap NOTIFY cellGapChanged)
    Q_PROPERTY(double cellHeight READ cellHeight WRITE setCellHeight NOTIFY cellHeightChanged)

public:
    explicit TimelineThumbStrip(QQuickItem* parent = nullptr);
    ~TimelineThumbStrip() override;

    QString atlasId() const { return m_atlasId; }
    void setAtlasId(const QString& id);
    qint64 mediaBeginUs() const { return m_params.mediaBeginUs; }
    void setMediaBeginUs(qint64 us);
    qint64 mediaEndUs() const { return m_params.mediaEndUs; }
    void setMediaEndUs(qint64 us);
    double pixelsPerSecond() const { return m_pixelsPerSecond; }
    void setPixelsPerSecond(double pps);
    double viewportLeftPx() const { return m_params.viewportLeftPx; }
    void setViewportLeftPx(double px);
    double viewportWidthPx() const { return m_params.viewportWidthPx; }
    void setViewportWidthPx(double px);
    bool isReverse() const { return m_params.isReverse; }
    void setIsReverse(bool reverse);
    double cellSize() const { return m_params.cellSize; }
    void setCellSize(double size);
    double cellGap() const { return m_params.cellGap; }
    void setCellGap(double gap);
    double cellHeight() const { return m_params.cellHeight; }
    void setCellHeight(double height);

    Q_INVOKABLE void setRegistry(QObject* registry);
    Q_INVOKABLE void requestUpdate() { update(); }
    // How many quads a paint with the current properties would draw.
    Q_INVOKABLE int computedQuadCount() const;

    // Repaints requested so far (tests observe the throttles with it).
    int repaintRequests() const { return m_repaintRequests; }

signals:
    void atlasIdChanged();
    void mediaBeginUsChanged();
    void mediaEndUsChanged();
    void pixelsPerSecondChanged();
    void viewportLeftPxChanged();
    void viewportWidthPxChanged();
    void isReverseChanged();
    void cellSizeChanged();
    void cellGapChanged();
    void cellHeightChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void releaseResources() override;

private slots:
    void onAtlasReady(const QString& assetHash);
    void onAtlasProgressiveStarted(const QString& assetHash);
    void onAtlasSlotReady(const QString& assetHash, quint32 slotIndex);
    void onAtlasRefreshRequested();

private:
    filmstrip::StripParams currentParams() const;
    void repaint();
    void clearPaintCache();
    void setViewport(double left, double width, bool widthSetter);
    bool registryPaused() const;

    QString m_atlasId;
    filmstrip::StripParams m_params;
    double m_pixelsPerSecond = 0.0;
    QPointer<QObject> m_registryObject;
    QPointer<ThumbnailAtlasRegistry> m_registry; // the bound registry when it is an atlas registry
    std::shared_ptr<ThumbnailAtlas> m_atlas;
    bool m_atlasDirty = true;
    QQuickWindow* m_lastWindow = nullptr;
    QElapsedTimer m_slotThrottle;
    int m_repaintRequests = 0;

    // Paint cache (render thread, GUI thread blocked).
    std::vector<filmstrip::Quad> m_cachedQuads;
    double m_cachedUsable = -1.0;
    QSGTexture* m_cachedTexture = nullptr;
    std::int64_t m_cachedBands = -1;
    double m_cachedHeight = -1.0;
    double m_cachedCellH = -1.0;
};

} // namespace kx
