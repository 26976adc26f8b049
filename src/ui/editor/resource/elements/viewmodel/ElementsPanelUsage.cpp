// Favourites, the user's own elements (file imports, saved cutouts, removal), insertion of an
// element into the project and the drag cursor of the Elements tab.
#include "core/cutout/CutoutBakeStore.h"
#include "core/thumbnails/MediaPathRules.h"
#include "service/elements/FlowFrame.h"
#include "ui/editor/resource/elements/data/MockupBaker.h"
#include "ui/editor/resource/elements/viewmodel/ElementsPanelViewModel.h"
#include "utils/Paths.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QFile>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QSvgRenderer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <spdlog/spdlog.h>

#include <cmath>
#include <memory>

namespace fs = std::filesystem;

namespace kx::elements {

namespace {

std::string str(const QString& s)
{
    return s.toStdString();
}

} // namespace

// ---- Favourites ----

void ElementsPanelViewModel::toggleFavorite(const QString& itemId)
{
    const ElementsMaterial* m = material(itemId);
    if (!m) {
        spdlog::warn("elements: favourite toggle for unknown item '{}'", str(itemId));
        return;
    }
    const bool value = !m_usageStore.isFavorite(itemId);
    m_usageStore.setFavorite(*m, value, nowMs());
    forEachItemModel([&](ElementsItemModel* model) { model->setFavorited(str(itemId), value); });
    if (m_selectedId == QLatin1String("favorites"))
        rebuildGrid();
    rebuildSections();
    emit viewChanged();
}

// ---- Local elements ----

QStringList ElementsPanelViewModel::importNameFilters() const
{
    QStringList patterns;
    for (const QString& suffix : ElementsLocalStore::supportedSuffixes())
        patterns.push_back(QStringLiteral("*.") + suffix);
    return { QStringLiteral("Elements (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')') };
}

void ElementsPanelViewModel::importLocalFiles(const QList<QUrl>& urls)
{
    int imported = 0;
    for (const QUrl& url : urls) {
        const QString path = url.toLocalFile();
        if (path.isEmpty())
            continue;
        if (auto m = m_localStore.importFile(toFsPath(path))) {
            m_materialsById.insert(m->unique_id, *m);
            ++imported;
        }
    }
    if (imported > 0) {
        spdlog::info("elements: imported {} of {} element file(s)", imported, urls.size());
        if (m_selectedId == QLatin1String("local"))
            rebuildGrid();
        emit viewChanged();
    } else if (!urls.isEmpty()) {
        spdlog::warn("elements: rejected all {} import candidate(s)", urls.size());
        emit importRejected();
    }
}

void ElementsPanelViewModel::importCutout(const QString& imagePath)
{
    auto* watcher = new QFutureWatcher<std::optional<ElementsMaterial>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, imagePath] {
        watcher->deleteLater();
        onCutoutImported(imagePath, watcher->result());
    });
    const fs::path filesDir = m_localStore.filesDir();
    const fs::path source = toFsPath(imagePath);
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [filesDir, source] {
        // The cutout editor may still be writing the picture.
        CutoutBakeStore::waitForAll();
        return ElementsLocalStore::buildPendingImport(filesDir, source);
    }));
}

void ElementsPanelViewModel::onCutoutImported(const QString& imagePath, std::optional<ElementsMaterial> m)
{
    if (!m) {
        spdlog::warn("elements: failed to import cutout '{}' into Local library", str(imagePath));
        return;
    }
    m_localStore.prepend(*m);
    m_materialsById.insert(m->unique_id, *m);
    spdlog::info("elements: imported cutout '{}' into Local library", str(imagePath));
    if (m_selectedId == QLatin1String("local"))
        rebuildGrid();
    emit viewChanged();
}

void ElementsPanelViewModel::removeLocalItem(const QString& itemId)
{
    if (!m_localStore.removeItem(itemId)) {
        spdlog::warn("elements: remove requested for non-local item '{}'", str(itemId));
        return;
    }
    m_usageStore.forget(itemId);
    m_materialsById.remove(itemId);
    if (m_selectedId == QLatin1String("local"))
        m_gridModel->removeItem(str(itemId));
    refreshUsageSurfaces();
}

void ElementsPanelViewModel::removeLocalItems(const QStringList& itemIds)
{
    std::vector<std::string> removed;
    for (const QString& id : itemIds) {
        if (m_localStore.removeItem(id)) {
            m_usageStore.forget(id);
            m_materialsById.remove(id);
            removed.push_back(str(id));
        } else {
            spdlog::warn("elements: batch remove requested for non-local item '{}'", str(id));
        }
    }
    if (removed.empty())
        return;
    spdlog::info("elements: batch-removed {} local item(s)", removed.size());
    if (m_selectedId == QLatin1String("local"))
        m_gridModel->removeItems(removed);
    refreshUsageSurfaces();
}

// ---- Insertion ----

void ElementsPanelViewModel::insertItemAtPlayhead(const QString& itemId)
{
    if (m_options.insertion && m_options.insertion->hasProject())
        insertItemInternal(itemId, {}, m_options.insertion->playheadMs(), -1.0, -1.0);
}

void ElementsPanelViewModel::insertItemAt(const QString& itemId, double xNorm, double yNorm)
{
    if (m_options.insertion && m_options.insertion->hasProject())
        insertItemInternal(itemId, {}, m_options.insertion->playheadMs(), xNorm, yNorm);
}

void ElementsPanelViewModel::insertItemToTrackAtTime(
    const QString& itemId, const QString& trackUuid, qint64 insertionMs)
{
    insertItemInternal(itemId, trackUuid, insertionMs, -1.0, -1.0);
}

void ElementsPanelViewModel::insertItemInternal(
    const QString& itemId, const QString& trackUuid, qint64 atMs, double x, double y)
{
    if (!material(itemId)) {
        spdlog::warn("elements: insert requested for unknown item '{}'", str(itemId));
        return;
    }
    // One pair of one-shot connections per request: every pending insertion of the same element
    // places its own slice once the element is ready.
    auto pair = std::make_shared<std::pair<QMetaObject::Connection, QMetaObject::Connection>>();
    pair->first = connect(this, &ElementsPanelViewModel::elementReady, this,
        [this, pair, itemId, trackUuid, atMs, x, y](const QString& id, const QString& filePath) {
            if (id != itemId)
                return;
            disconnect(pair->first);
            disconnect(pair->second);
            insertClipForElement(itemId, filePath, trackUuid, atMs, x, y);
        });
    pair->second = connect(this, &ElementsPanelViewModel::elementFailed, this, [this, pair, itemId](const QString& id) {
        if (id != itemId)
            return;
        disconnect(pair->first);
        disconnect(pair->second);
    });
    activateItem(itemId);
}

void ElementsPanelViewModel::insertClipForElement(
    const QString& itemId, const QString& filePath, const QString& trackUuid, qint64 atMs, double x, double y)
{
    ElementsInsertionPort* port = m_options.insertion.get();
    if (!port)
        return;
    if (!port->hasProject()) {
        spdlog::warn("elements: no project to insert '{}' into", str(itemId));
        return;
    }
    QElapsedTimer clock;
    clock.start();
    QString track = trackUuid;
    if (track.isEmpty()) {
        const QStringList tracks = port->videoTrackUuids();
        track = tracks.size() >= 2 ? tracks.at(1) : port->addVideoTrack();
    }
    if (track.isEmpty()) {
        spdlog::error("elements: no PiP track available to insert '{}'", str(itemId));
        return;
    }
    port->beginMacro(QStringLiteral("Insert Element"));
    const ElementsMaterial* m = material(itemId);
    const bool isFrame = m && m->type == QLatin1String("mask");
    const bool isMockup = m && m->suffix == QLatin1String("flowframe");
    const bool isImage = isFrame || isImagePath(filePath);
    const QString lower = filePath.toLower();
    const bool animated = isImage && !isFrame
        && ((m && m->mediaType == 2) || lower.endsWith(QLatin1String(".webp"))
            || lower.endsWith(QLatin1String(".gif")));
    const QString source = isFrame ? framePlaceholderPath() : filePath;
    const QString uuid = source.isEmpty() ? QString()
        : isImage                         ? port->addPhotoSliceToTrack(source, track, atMs, animated)
                                          : port->addVideoSliceToTrack(source, track, atMs);
    if (uuid.isEmpty()) {
        spdlog::error("elements: failed to insert clip for '{}'", str(itemId));
        port->endMacro();
        return;
    }
    port->setSliceFromElements(uuid, true);
    const QVariantMap t = port->sliceTransform(uuid);
    if (!(x >= 0))
        x = t.value(QStringLiteral("posXNorm")).toDouble();
    if (!(y >= 0))
        y = t.value(QStringLiteral("posYNorm")).toDouble();
    const double rotation = t.value(QStringLiteral("rotationDeg")).toDouble();
    port->setSliceTransform(uuid, x, y, 0.4, rotation, 1.0, 1.0);
    port->setSliceScaleMode(uuid, 1000);
    if (isFrame) {
        port->setSliceTransform(uuid, x, y, isMockup ? 0.6 : 0.5, rotation, 1.0, 1.0);
        applyFrameShape(uuid, itemId, filePath, isMockup);
    }
    port->endMacro();
    emit clipInserted(uuid);
    const QVariantMap info = port->sliceTrimInfo(uuid);
    port->selectInsertedClip(uuid, info.value(QStringLiteral("startTimeUs")).toLongLong(),
        info.value(QStringLiteral("displayDurationUs")).toLongLong());
    spdlog::trace(
        "[PIP-IMPORT] insertClipForElement total id={} isImage={} elapsedMs={}", str(itemId), isImage, clock.elapsed());
}

QString ElementsPanelViewModel::framePlaceholderPath() const
{
    const QString builtin = media::builtinAssetPath(QStringLiteral("Photo"), QStringLiteral("frame-placeholder.jpg"));
    if (!builtin.isEmpty())
        return builtin;
    // Without the installed picture the frame shows the mockup baker's sample photo, written once
    // into the catalogue cache.
    if (m_cache.root().empty())
        return {};
    const fs::path path = m_cache.root() / "frame-placeholder.jpg";
    std::error_code ec;
    if (fs::is_regular_file(path, ec))
        return toQString(path);
    const QImage& photo = maskPlaceholder();
    if (photo.isNull() || !photo.save(toQString(path), "JPG")) {
        spdlog::error("elements: no frame placeholder photo at {}", path.string());
        return {};
    }
    return toQString(path);
}

void ElementsPanelViewModel::applyFrameShape(
    const QString& uuid, const QString& itemId, const QString& filePath, bool isMockup)
{
    ElementsInsertionPort* port = m_options.insertion.get();
    QByteArray bytes;
    QFile file(filePath);
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    if (bytes.isEmpty()) {
        spdlog::error("elements: could not read decrypted Frame asset '{}' for '{}'", str(filePath), str(itemId));
        return;
    }
    QString shape;
    int boxW = 0;
    int boxH = 0;
    if (isMockup) {
        if (auto manifest = parseFlowFrameManifest(bytes)) {
            shape = flowFrameMaskSvg(*manifest);
            boxW = static_cast<int>(std::lround(manifest->width));
            boxH = static_cast<int>(std::lround(manifest->height));
        }
        if (shape.isEmpty())
            spdlog::error("elements: mockup '{}' has no usable mask element, inserting it unshaped", str(itemId));
    } else {
        qsizetype i = 0;
        while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n'))
            ++i;
        if (i < bytes.size() && bytes[i] == '<') {
            shape = QString::fromUtf8(bytes);
            QSvgRenderer renderer(bytes);
            if (renderer.isValid()) {
                const QRectF box = renderer.viewBoxF();
                if (box.width() > 0 && box.height() > 0) {
                    boxW = static_cast<int>(std::lround(box.width()));
                    boxH = static_cast<int>(std::lround(box.height()));
                } else if (!renderer.defaultSize().isEmpty()) {
                    boxW = renderer.defaultSize().width();
                    boxH = renderer.defaultSize().height();
                }
            }
        } else {
            spdlog::error("elements: decrypted Frame shape for '{}' does not look like SVG (suffix/content mismatch), "
                          "skipping mask write",
                str(itemId));
        }
    }
    if (shape.isEmpty())
        return;
    port->setSliceCustomSvgMask(uuid, shape);
    if (boxW <= 0 || boxH <= 0) {
        spdlog::warn("elements: no usable frame box for '{}' -- the clip will render framed but keep the "
                     "placeholder's own aspect",
            str(itemId));
        return;
    }
    port->coverCropSliceToAspect(uuid, static_cast<double>(boxW) / boxH);
    const ElementsMaterial* m = material(itemId);
    if (!m)
        return;
    if (isMockup) {
        const fs::path o = m_cache.overlayPath(itemId);
        const fs::path u = m_cache.underlayPath(itemId);
        std::error_code ec;
        const bool haveO = fs::exists(o, ec);
        const bool haveU = fs::exists(u, ec);
        if (haveO || haveU)
            port->setSliceMockupOverlay(uuid, haveO ? toQString(o) : QString(), haveU ? toQString(u) : QString());
        else
            spdlog::warn("elements: mockup '{}' has no baked decoration -- inserting it without one", str(itemId));
    } else {
        port->setSliceFrameSvgInfo(uuid, itemId, m->created_at_ms, boxW, boxH, filePath);
    }
}

// ---- Drag cursor ----

void ElementsPanelViewModel::pushDragCursor()
{
    QGuiApplication::setOverrideCursor(QCursor(Qt::ClosedHandCursor));
    ++m_dragCursorDepth;
}

void ElementsPanelViewModel::popDragCursor()
{
    // Only what this panel pushed is popped, so an unpaired pop cannot remove another cursor.
    if (m_dragCursorDepth <= 0)
        return;
    --m_dragCursorDepth;
    QGuiApplication::restoreOverrideCursor();
}

} // namespace kx::elements
