// Cover preview frames: coalesced background decodes of a timeline time (cover dialog) or one
// slice's source frame (crop window), saved to one PNG and handed out as a reloading URL.

#include "session/PlaybackController.h"

#include "project/project/Project.h"
#include "session/EditorSession.h"
#include "session/playback/CoverFrames.h"

#include <QDir>
#include <QPointer>
#include <QRunnable>
#include <QSaveFile>
#include <QThreadPool>

#include <spdlog/spdlog.h>

#include <cmath>
#include <optional>

namespace kx {

namespace {

struct CoverSource {
    std::string path;
    std::int64_t sourceUs = 0;
    bool isPhoto = false;
    CropRectF cropRect;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t rotation = 0;
};

std::int64_t coverTimeFor(const VideoSlice& s, std::int64_t t, bool inRange)
{
    std::int64_t src = s.beginUs;
    if (inRange)
        src += static_cast<std::int64_t>(static_cast<double>(t - s.startTimeUs) * s.mSpeed);
    return coverSourceTimeUs(src, s.beginUs, s.sourceEndUs(), s.isReverse);
}

std::optional<CoverSource> resolveCoverSourceAtMs(const EditorSession& session, std::int64_t ms)
{
    if (!session.hasProject())
        return std::nullopt;
    const PageState& page = session.project()->currentState();
    const VideoTrack* main = page.mainTrack();
    if (!main)
        return std::nullopt;
    const std::int64_t t = std::max<std::int64_t>(0, ms) * 1000;
    const VideoSlice* hit = nullptr;
    bool inRange = false;
    for (const VideoSlice& s : main->items) {
        if (!s.mediaInfo.imagePath.empty() && t >= s.startTimeUs && t < s.timelineEndUs()) {
            hit = &s;
            inRange = true;
            break;
        }
    }
    if (!hit) {
        for (const VideoSlice& s : main->items) {
            if (!s.mediaInfo.imagePath.empty()) {
                hit = &s;
                break;
            }
        }
    }
    if (!hit)
        return std::nullopt;
    CoverSource src;
    src.path = hit->mediaInfo.imagePath;
    src.isPhoto = hit->mediaInfo.type == media_type::Photo;
    src.sourceUs = coverTimeFor(*hit, t, inRange);
    const QSize canvas = session.projectCanvasSize();
    const int w = std::max(1, canvas.width());
    const int h = std::max(1, canvas.height());
    if (h < w) {
        src.height = 320;
        src.width = static_cast<std::int32_t>(std::lround(w * 320.0 / h));
    } else {
        src.width = 320;
        src.height = static_cast<std::int32_t>(std::lround(h * 320.0 / w));
    }
    src.cropRect = hit->mCropRectF;
    src.rotation = hit->rotation;
    return src;
}

std::optional<CoverSource> resolveCoverSourceForUuid(const EditorSession& session, const QString& uuid, std::int64_t ms)
{
    if (!session.hasProject() || uuid.isEmpty())
        return std::nullopt;
    const VideoSlice* s = session.findSlice(uuid.toStdString());
    if (!s || s->mediaInfo.imagePath.empty())
        return std::nullopt;
    const std::int64_t t = std::max<std::int64_t>(0, ms) * 1000;
    CoverSource src;
    src.path = s->mediaInfo.imagePath;
    src.isPhoto = s->mediaInfo.type == media_type::Photo;
    src.sourceUs = coverTimeFor(*s, t, t >= s->startTimeUs && t < s->timelineEndUs());
    const int w = s->mediaInfo.imageWidth;
    const int h = s->mediaInfo.imageHeight;
    if (w > 0 && h > 0) {
        if (h < w) {
            src.height = 720;
            src.width = static_cast<std::int32_t>(std::lround(w * 720.0 / h));
        } else {
            src.width = 720;
            src.height = static_cast<std::int32_t>(std::lround(h * 720.0 / w));
        }
    }
    src.rotation = s->rotation;
    return src;
}

QString coverFilePath()
{
    return QDir::tempPath() + QStringLiteral("/kx_cover_preview.png");
}

} // namespace

void PlaybackController::requestCoverPreview(qint64 timelineMs)
{
    SPDLOG_DEBUG("requestCoverPreview: timelineMs={} clamped={} busy={} pending={}", timelineMs,
        std::max<qint64>(0, timelineMs), m_cover.busy, m_cover.pendingMs);
    m_cover.pendingMs = std::max<qint64>(0, timelineMs);
    m_cover.pendingUuid.clear();
    if (!m_cover.busy)
        kickOffCoverPreview();
}

void PlaybackController::requestCoverPreviewForUuid(const QString& uuid, qint64 timelineMs)
{
    SPDLOG_DEBUG("requestCoverPreviewForUuid: uuid={} timelineMs={} clamped={} busy={} pending={}", uuid.toStdString(),
        timelineMs, std::max<qint64>(0, timelineMs), m_cover.busy, m_cover.pendingMs);
    m_cover.pendingMs = std::max<qint64>(0, timelineMs);
    m_cover.pendingUuid = uuid;
    if (!m_cover.busy)
        kickOffCoverPreview();
}

void PlaybackController::kickOffCoverPreview()
{
    while (!m_cover.busy && m_cover.pendingMs >= 0) {
        const std::int64_t ms = m_cover.pendingMs;
        const QString uuid = m_cover.pendingUuid;
        m_cover.pendingMs = -1;
        m_cover.pendingUuid.clear();
        m_cover.inFlightMs = ms;
        const std::optional<CoverSource> src
            = uuid.isEmpty() ? resolveCoverSourceAtMs(*m_session, ms) : resolveCoverSourceForUuid(*m_session, uuid, ms);
        if (!src) {
            SPDLOG_DEBUG("kickOffCoverPreview: resolve failed targetMs={} uuid='{}'", ms, uuid.toStdString());
            m_cover.inFlightMs = -1;
            emit m_session->coverPreviewReady(QUrl(), ms);
            continue;
        }
        m_cover.busy = true;
        CoverDecodeRequest req;
        req.path = src->path;
        req.sourceUs = src->sourceUs;
        req.isPhoto = src->isPhoto;
        req.cropRect = src->cropRect;
        req.rotation = src->rotation;
        req.width = src->width;
        req.height = src->height;
        if (uuid.isEmpty()) {
            req.boxWidth = 672;
            req.boxHeight = 320;
            const QSize canvas = m_session->projectCanvasSize();
            if (canvas.width() > 0 && canvas.height() > 0) {
                const double a = static_cast<double>(canvas.width()) / canvas.height();
                if (a >= 2.1)
                    req.boxHeight = std::max(1, static_cast<int>(std::lround(672 / a)));
                else
                    req.boxWidth = std::max(1, static_cast<int>(std::lround(a * 320)));
            }
        } else {
            req.boxWidth = src->width > 0 ? src->width : 1280;
            req.boxHeight = src->height > 0 ? src->height : 720;
        }
        SPDLOG_DEBUG("kickOffCoverPreview: launching worker targetMs={} sourceUs={} path='{}' isCropPreview={}", ms,
            req.sourceUs, req.path, !uuid.isEmpty());
        QPointer<PlaybackController> weak(this);
        const bool isCrop = !uuid.isEmpty();
        QThreadPool::globalInstance()->start([weak, req, ms, isCrop] {
            SPDLOG_DEBUG("coverPreview worker: begin decode targetMs={} isCropPreview={}", ms, isCrop);
            // The timeline cover shows the main-track picture at that time, baked to the canvas size.
            const QImage image = decodeCoverFrameSync(req);
            SPDLOG_DEBUG("coverPreview worker: decode finished targetMs={} isNull={} W={} H={}", ms, image.isNull(),
                image.width(), image.height());
            if (!weak) {
                SPDLOG_DEBUG("coverPreview worker: session gone before GUI dispatch targetMs={}", ms);
                return;
            }
            QMetaObject::invokeMethod(
                weak.data(),
                [weak, image, ms] {
                    if (!weak) {
                        SPDLOG_DEBUG("coverPreview GUI callback: session destroyed; dropping result targetMs={}", ms);
                        return;
                    }
                    weak->onCoverPreviewDecoded(image, ms);
                },
                Qt::QueuedConnection);
            SPDLOG_DEBUG("coverPreview worker: posted GUI callback targetMs={}", ms);
        });
        return;
    }
}

void PlaybackController::onCoverPreviewDecoded(const QImage& image, std::int64_t targetMs)
{
    SPDLOG_DEBUG("onCoverPreviewDecoded: targetMs={} isNull={} W={} H={}", targetMs, image.isNull(), image.width(),
        image.height());
    const QUrl url = saveCoverPreviewImage(image);
    if (image.isNull())
        spdlog::warn("onCoverPreviewDecoded: decode failed at timelineMs={}", targetMs);
    m_cover.busy = false;
    m_cover.inFlightMs = -1;
    emit m_session->coverPreviewReady(url, targetMs);
    kickOffCoverPreview();
}

QUrl PlaybackController::decodeCoverPreviewFrame(qint64 timelineMs)
{
    const std::optional<CoverSource> src = resolveCoverSourceAtMs(*m_session, timelineMs);
    if (!src)
        return {};
    CoverDecodeRequest req;
    req.path = src->path;
    req.sourceUs = src->sourceUs;
    req.isPhoto = src->isPhoto;
    const QImage image = decodeCoverFrameSync(req);
    if (image.isNull()) {
        spdlog::warn("decodeCoverPreviewFrame: decode failed at timelineMs={}", timelineMs);
        return {};
    }
    return saveCoverPreviewImage(image);
}

QUrl PlaybackController::saveCoverPreviewImage(const QImage& image)
{
    if (image.isNull())
        return {};
    const QString path = coverFilePath();
    // Written to a temporary file and renamed, so an image element reloading the previous URL
    // never reads a half-written picture.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG", 80) || !file.commit()) {
        spdlog::warn("saveCoverPreviewImage: save failed '{}'", path.toStdString());
        return {};
    }
    ++m_cover.serial;
    QUrl url = QUrl::fromLocalFile(path);
    url.setQuery(QStringLiteral("v=%1").arg(m_cover.serial));
    return url;
}

} // namespace kx
