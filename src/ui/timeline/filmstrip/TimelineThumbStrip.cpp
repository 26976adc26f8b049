#include "ui/timeline/filmstrip/TimelineThumbStrip.h"

#include "core/atlas/AtlasFormat.h"
#include "core/atlas/ThumbnailAtlas.h"
#include "core/atlas/ThumbnailAtlasRegistry.h"

#include <QQuickWindow>
#include <QSGGeometryNode>
#include <QSGOpaqueTextureMaterial>
#include <QSGTexture>

#include <spdlog/spdlog.h>

#include <cmath>

namespace kx {

using namespace filmstrip;

namespace {

constexpr qint64 kSlotRepaintIntervalMs = 100;
constexpr int kMaxBandUploadsPerFrame = 4;

const char* yesNo(bool b)
{
    return b ? "yes" : "no";
}

QSGGeometryNode* makeQuadNode(QSGTexture* texture)
{
    auto* node = new QSGGeometryNode;
    auto* geometry = new QSGGeometry(QSGGeometry::defaultAttributes_TexturedPoint2D(), 4);
    geometry->setDrawingMode(QSGGeometry::DrawTriangleStrip);
    node->setGeometry(geometry);
    node->setFlag(QSGNode::OwnsGeometry);
    auto* material = new QSGOpaqueTextureMaterial;
    material->setTexture(texture);
    material->setFiltering(QSGTexture::Linear);
    node->setMaterial(material);
    node->setFlag(QSGNode::OwnsMaterial);
    return node;
}

void writeQuad(QSGGeometryNode* node, const QuadRect& r, double top, double bottom, const TexRect& t)
{
    QSGGeometry::TexturedPoint2D* v = node->geometry()->vertexDataAsTexturedPoint2D();
    const auto l = static_cast<float>(r.left);
    const auto rt = static_cast<float>(r.right);
    const auto tp = static_cast<float>(top);
    const auto bt = static_cast<float>(bottom);
    v[0].set(l, tp, t.s0, t.t0);
    v[1].set(l, bt, t.s0, t.t1);
    v[2].set(rt, tp, t.s1, t.t0);
    v[3].set(rt, bt, t.s1, t.t1);
    node->markDirty(QSGNode::DirtyGeometry);
}

void removeChildren(QSGNode* root)
{
    while (QSGNode* child = root->firstChild()) {
        root->removeChildNode(child);
        delete child;
    }
}

} // namespace

TimelineThumbStrip::TimelineThumbStrip(QQuickItem* parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
    m_slotThrottle.start();
}

TimelineThumbStrip::~TimelineThumbStrip()
{
    const std::string id = m_atlasId.toStdString();
    spdlog::trace("[THUMB-STRIP] dtor entered atlasId={} hasAtlas={} hasWindow={}", id, yesNo(m_atlas != nullptr),
        yesNo(window() != nullptr));
    spdlog::trace("[THUMB-STRIP] (no clearTextureFor; atlas owns disposal)");
    m_cachedQuads.clear();
    m_atlas.reset();
    spdlog::trace("[THUMB-STRIP] dtor exit atlasId={}", id);
}

// ---- Properties ----

void TimelineThumbStrip::setAtlasId(const QString& id)
{
    if (id == m_atlasId)
        return;
    m_atlasId = id;
    emit atlasIdChanged();
    m_atlasDirty = true;
    clearPaintCache();
    repaint();
}

void TimelineThumbStrip::setMediaBeginUs(qint64 us)
{
    if (us == m_params.mediaBeginUs)
        return;
    m_params.mediaBeginUs = us;
    emit mediaBeginUsChanged();
    repaint();
}

void TimelineThumbStrip::setMediaEndUs(qint64 us)
{
    if (us == m_params.mediaEndUs)
        return;
    m_params.mediaEndUs = us;
    emit mediaEndUsChanged();
    repaint();
}

void TimelineThumbStrip::setPixelsPerSecond(double pps)
{
    if (pps == m_pixelsPerSecond)
        return;
    m_pixelsPerSecond = pps;
    emit pixelsPerSecondChanged();
}

void TimelineThumbStrip::setIsReverse(bool reverse)
{
    if (reverse == m_params.isReverse)
        return;
    m_params.isReverse = reverse;
    emit isReverseChanged();
    repaint();
}

void TimelineThumbStrip::setCellSize(double size)
{
    if (size == m_params.cellSize)
        return;
    m_params.cellSize = size;
    emit cellSizeChanged();
    m_cachedQuads.clear();
    repaint();
}

void TimelineThumbStrip::setCellGap(double gap)
{
    if (gap == m_params.cellGap)
        return;
    m_params.cellGap = gap;
    emit cellGapChanged();
    m_cachedQuads.clear();
    repaint();
}

void TimelineThumbStrip::setCellHeight(double height)
{
    if (height == m_params.cellHeight)
        return;
    m_params.cellHeight = height;
    emit cellHeightChanged();
    m_cachedQuads.clear();
    repaint();
}

void TimelineThumbStrip::setViewportLeftPx(double px)
{
    if (px == m_params.viewportLeftPx)
        return;
    setViewport(px, m_params.viewportWidthPx, false);
    emit viewportLeftPxChanged();
}

void TimelineThumbStrip::setViewportWidthPx(double px)
{
    if (px == m_params.viewportWidthPx)
        return;
    setViewport(m_params.viewportLeftPx, px, true);
    emit viewportWidthPxChanged();
}

void TimelineThumbStrip::setViewport(double left, double width, bool widthSetter)
{
    const StripParams before = currentParams();
    m_params.viewportLeftPx = left;
    m_params.viewportWidthPx = width;
    const StripParams after = currentParams();
    const CellMetrics m = cellMetrics(before);
    const CellWindow wb = visibleCellWindow(before, m);
    const CellWindow wa = visibleCellWindow(after, m);
    const bool sameWindow
        = (!wb.valid && !wa.valid) || (wb.valid && wa.valid && wb.first == wa.first && wb.end == wa.end);
    const bool skip = m.usable > 0.0 && before.viewportWidthPx > 0.0 && (!widthSetter || width > 0.0) && sameWindow;
    if (!skip)
        repaint();
}

StripParams TimelineThumbStrip::currentParams() const
{
    StripParams p = m_params;
    p.width = width();
    p.height = height();
    p.dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    return p;
}

int TimelineThumbStrip::computedQuadCount() const
{
    const StripParams p = currentParams();
    const std::int64_t interval = m_atlas ? m_atlas->anchorUs() : kDefaultIntervalUs;
    return static_cast<int>(buildQuads(p, cellMetrics(p), interval).size());
}

void TimelineThumbStrip::repaint()
{
    ++m_repaintRequests;
    update();
}

void TimelineThumbStrip::clearPaintCache()
{
    m_cachedQuads.clear();
    m_cachedUsable = -1.0;
    m_cachedTexture = nullptr;
    m_cachedBands = -1;
    m_cachedHeight = -1.0;
    m_cachedCellH = -1.0;
}

// ---- Registry ----

void TimelineThumbStrip::setRegistry(QObject* registry)
{
    if (registry == m_registryObject.data() && (registry != nullptr || m_registry.isNull()))
        return;
    if (m_registryObject)
        disconnect(m_registryObject, nullptr, this, nullptr);
    m_atlasDirty = true;
    m_registryObject = registry;
    m_registry = nullptr;
    if (!registry) {
        spdlog::trace("TimelineThumbStrip::setRegistry: cleared");
    } else {
        const char* className = registry->metaObject()->className();
        spdlog::trace("TimelineThumbStrip::setRegistry: className={}", className);
        m_registry = qobject_cast<ThumbnailAtlasRegistry*>(registry);
        if (m_registry) {
            connect(m_registry, &ThumbnailAtlasRegistry::atlasReady, this, &TimelineThumbStrip::onAtlasReady);
            connect(m_registry, &ThumbnailAtlasRegistry::atlasProgressiveStarted, this,
                &TimelineThumbStrip::onAtlasProgressiveStarted);
            connect(m_registry, &ThumbnailAtlasRegistry::atlasSlotReady, this, &TimelineThumbStrip::onAtlasSlotReady);
            connect(m_registry, &ThumbnailAtlasRegistry::atlasRefreshRequested, this,
                &TimelineThumbStrip::onAtlasRefreshRequested);
        } else {
            spdlog::warn("TimelineThumbStrip::setRegistry: registry is not a ThumbnailAtlasRegistry (className={}); "
                         "atlasReady signal will not connect, strip stays in solid-color fallback",
                className);
        }
    }
    repaint();
}

bool TimelineThumbStrip::registryPaused() const
{
    return m_registry && m_registry->isPaused();
}

void TimelineThumbStrip::onAtlasReady(const QString& assetHash)
{
    if (assetHash != m_atlasId)
        return;
    m_atlasDirty = true;
    if (!registryPaused())
        repaint();
}

void TimelineThumbStrip::onAtlasProgressiveStarted(const QString& assetHash)
{
    onAtlasReady(assetHash);
}

void TimelineThumbStrip::onAtlasSlotReady(const QString& assetHash, quint32)
{
    if (assetHash != m_atlasId || registryPaused())
        return;
    if (m_slotThrottle.elapsed() < kSlotRepaintIntervalMs)
        return;
    m_slotThrottle.restart();
    repaint();
}

void TimelineThumbStrip::onAtlasRefreshRequested()
{
    m_slotThrottle.restart();
    repaint();
}

// ---- Scene ----

void TimelineThumbStrip::itemChange(ItemChange change, const ItemChangeData& value)
{
    if (change == ItemSceneChange && value.window != m_lastWindow) {
        spdlog::trace("[THUMB-STRIP] itemChange ItemSceneChange atlasId={} oldWindow={} newWindow={} hasAtlas={}",
            m_atlasId.toStdString(), m_lastWindow ? "yes" : "null", value.window ? "yes" : "null",
            yesNo(m_atlas != nullptr));
        m_lastWindow = value.window;
        if (value.window)
            repaint();
    }
    QQuickItem::itemChange(change, value);
}

void TimelineThumbStrip::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (!qFuzzyCompare(newGeometry.width(), oldGeometry.width())
        || !qFuzzyCompare(newGeometry.height(), oldGeometry.height()))
        repaint();
}

void TimelineThumbStrip::releaseResources()
{
    spdlog::trace("[THUMB-STRIP] releaseResources entered atlasId={} hasAtlas={} hasWindow={}", m_atlasId.toStdString(),
        yesNo(m_atlas != nullptr), yesNo(window() != nullptr));
    QQuickItem::releaseResources();
}

QSGNode* TimelineThumbStrip::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*)
{
    const std::string id = m_atlasId.toStdString();
    spdlog::trace("[THUMB-STRIP] updatePaintNode enter atlasId={} oldNode={} hasAtlas={} hasRegistry={}", id,
        oldNode ? "non-null" : "null", yesNo(m_atlas != nullptr), yesNo(m_registry != nullptr));
    QQuickWindow* win = window();
    if (!win) {
        spdlog::trace("[THUMB-STRIP] updatePaintNode exit atlasId={} branch=no-window", id);
        clearPaintCache();
        return oldNode ? oldNode : new QSGNode;
    }
    if (m_atlasDirty) {
        m_atlasDirty = false;
        m_atlas.reset();
        clearPaintCache();
    }
    if (!m_atlas && m_registry && !m_atlasId.isEmpty())
        m_atlas = m_registry->atlasFor(m_atlasId);

    QSGNode* root = oldNode ? oldNode : new QSGNode;
    const StripParams p = currentParams();
    const CellMetrics m = cellMetrics(p);
    const std::vector<Quad> quads = buildQuads(p, m, m_atlas ? m_atlas->anchorUs() : kDefaultIntervalUs);

    const ThumbnailAtlas* atlas = m_atlas.get();
    const bool banded = atlas && atlas->isMutable() && atlas->bandRows() > 0;
    QSGTexture* texture = nullptr;
    std::int64_t bands = -1;
    bool hasTexture = false;
    if (banded) {
        if (m_atlas->uploadReadyBands(win, kMaxBandUploadsPerFrame) == kMaxBandUploadsPerFrame)
            QMetaObject::invokeMethod(this, &QQuickItem::update, Qt::QueuedConnection);
        bands = atlas->bandsUploaded();
        hasTexture = bands != 0;
    } else if (atlas) {
        texture = (!atlas->isMutable() || atlas->isComplete()) ? m_atlas->textureFor(win)
                                                               : m_atlas->textureForProgressive(win);
        hasTexture = texture != nullptr;
    }
    const auto slotCount = atlas ? static_cast<std::int32_t>(atlas->count()) : 0;

    if (oldNode && hasTexture && slotCount > 0 && texture == m_cachedTexture && bands == m_cachedBands
        && quads == m_cachedQuads && m.usable == m_cachedUsable && p.height == m_cachedHeight
        && m.cellH == m_cachedCellH) {
        spdlog::trace("[THUMB-STRIP] updatePaintNode exit atlasId={} branch=cached-skip", id);
        return root;
    }
    if (quads.empty() || p.height <= 0.0) {
        removeChildren(root);
        clearPaintCache();
        spdlog::trace("[THUMB-STRIP] updatePaintNode exit atlasId={} branch=no-quads", id);
        return root;
    }
    if (!hasTexture || slotCount <= 0) {
        removeChildren(root);
        clearPaintCache();
        spdlog::trace("[THUMB-STRIP] updatePaintNode exit atlasId={} branch=no-atlas", id);
        return root;
    }

    const bool sparse = (atlas->flagsV2() & kAtlasFlagSparse) != 0;
    const int cols = static_cast<int>(atlas->gridCols());
    const auto cellW = static_cast<double>(atlas->thumbWidth());
    const auto cellH = static_cast<double>(atlas->thumbHeight());
    if (banded) {
        removeChildren(root);
        const auto bandRows = static_cast<std::int32_t>(atlas->bandRows());
        for (const Quad& q : quads) {
            const std::int32_t slot = resolveSlot(q, sparse, atlas->anchors(), slotCount);
            const int band = cols > 0 ? slot / cols / bandRows : 0;
            QSGTexture* bandTexture = atlas->bandTexture(win, band);
            if (!bandTexture)
                continue;
            const std::int32_t relative = slot - band * bandRows * cols;
            const TexRect t = slotTexRect(relative, cols, static_cast<int>(atlas->bandRowCount(band)), cellW, cellH,
                m.cellW, m.cellH, q.fraction);
            QSGGeometryNode* node = makeQuadNode(bandTexture);
            writeQuad(node, quadRect(q, m, p.dpr), m.top, m.bottom, t);
            root->appendChildNode(node);
        }
    } else {
        const int rows = static_cast<int>(atlas->gridRows());
        const bool patch = texture == m_cachedTexture && root->childCount() == static_cast<int>(quads.size());
        if (!patch)
            removeChildren(root);
        QSGNode* child = patch ? root->firstChild() : nullptr;
        for (const Quad& q : quads) {
            const std::int32_t slot = resolveSlot(q, sparse, atlas->anchors(), slotCount);
            const TexRect t = slotTexRect(slot, cols, rows, cellW, cellH, m.cellW, m.cellH, q.fraction);
            QSGGeometryNode* node = nullptr;
            if (patch) {
                node = static_cast<QSGGeometryNode*>(child);
                child = child->nextSibling();
            } else {
                node = makeQuadNode(texture);
                root->appendChildNode(node);
            }
            writeQuad(node, quadRect(q, m, p.dpr), m.top, m.bottom, t);
        }
        spdlog::trace("[THUMB-STRIP] updatePaintNode exit atlasId={} branch={} quads={} mutable={}", id,
            patch ? "patched" : "rebuilt", quads.size(), atlas->isMutable());
    }
    m_cachedQuads = quads;
    m_cachedUsable = m.usable;
    m_cachedTexture = texture;
    m_cachedBands = bands;
    m_cachedHeight = p.height;
    m_cachedCellH = m.cellH;
    return root;
}

} // namespace kx
