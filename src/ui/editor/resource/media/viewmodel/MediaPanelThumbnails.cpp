// Covers of library assets and the hover and expanded previews of the media panel.
#include "core/thumbnails/ThumbnailExtractor.h"
#include "ui/editor/resource/LibrarySessionPort.h"
#include "ui/editor/resource/media/viewmodel/MediaPanelGate.h"
#include "utils/Paths.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

namespace fs = std::filesystem;

namespace kx::media {

namespace {

QImage decodeCover(const MediaPanelOptions& options, const QString& path, bool video)
{
    const int box = MediaPanelViewModel::kThumbBox;
    if (options.thumbDecoder)
        return options.thumbDecoder(path, video, box, box);
    // Stills are fitted into the box as videos are (raster, SVG, HEIC and camera RAW files).
    return video ? ThumbnailExtractor::extractVideoFirstFrameImageFit(path, box, box)
                 : ThumbnailExtractor::extractImageFit(path, box, box);
}

} // namespace

void MediaPanelViewModel::scheduleThumb(
    int generation, const std::string& uniqueId, const fs::path& filePath, MediaType type)
{
    spdlog::trace("[{}] enter gen={} uniqueId={}", "scheduleThumb", generation, uniqueId);
    m_thumbPool.start([gate = m_gate, options = m_options, generation, uniqueId, filePath, thumbsDir = m_thumbsDir,
                          video = type == MediaType::Video] {
        std::error_code ec;
        fs::create_directories(thumbsDir, ec);
        const fs::path thumbPath = thumbsDir / utf8ToPath(uniqueId + ".jpg");
        if (!fs::exists(thumbPath, ec)) {
            const QImage image = decodeCover(options, toQString(filePath), video);
            if (image.isNull() || thumbsDir.empty() || !image.save(toQString(thumbPath), "JPG")) {
                spdlog::warn("MediaPanelViewModel: failed to generate thumbnail for {}", pathToUtf8(filePath));
                gate->post([uniqueId](MediaPanelViewModel& vm) { vm.onThumbFailed(uniqueId); });
                return;
            }
        }
        gate->post([generation, uniqueId, thumbPath](
                       MediaPanelViewModel& vm) { vm.onThumbReady(generation, uniqueId, thumbPath); });
    });
}

void MediaPanelViewModel::onThumbReady(int generation, const std::string& uniqueId, const fs::path& thumbPath)
{
    spdlog::trace("[{}] enter gen={} curGen={} uniqueId={}", "onThumbReady", generation, m_thumbGeneration, uniqueId);
    m_store.setThumbPath(uniqueId, thumbPath);
    m_pendingThumbs.erase(uniqueId);
    if (generation == m_thumbGeneration)
        m_gridModel->setThumbPath(QString::fromStdString(uniqueId), thumbPath);
}

void MediaPanelViewModel::onThumbFailed(const std::string& uniqueId)
{
    m_pendingThumbs.erase(uniqueId);
}

void MediaPanelViewModel::updateHoverPreview(const QString& uniqueId, double xFrac)
{
    const MediaAsset* asset = findAsset(uniqueId.toStdString());
    if (!asset || !m_session)
        return;
    std::int64_t atUs = 0;
    if (asset->type != MediaType::Photo && asset->durationUs > 0) {
        const double fraction = std::isfinite(xFrac) ? std::clamp(xFrac, 0.0, 1.0) : 0.0;
        const std::int64_t last = std::max<std::int64_t>(asset->durationUs - 1000, 0);
        const auto scrub = static_cast<std::int64_t>(std::trunc(static_cast<double>(asset->durationUs) * fraction));
        atUs = std::min(last, scrub);
    }
    m_session->startMediaHoverPreview(toQString(asset->filePath), asset->type == MediaType::Photo ? 0 : 1, atUs);
}

void MediaPanelViewModel::clearHoverPreview()
{
    if (m_session)
        m_session->clearMediaHoverPreview();
}

void MediaPanelViewModel::openExpandPreview(const QString& uniqueId)
{
    const MediaAsset* asset = findAsset(uniqueId.toStdString());
    if (!asset || !m_session)
        return;
    m_session->clearMediaHoverPreview();
    const int type = asset->type == MediaType::Photo ? 0 : 1;
    if (m_session->startForeignPreview(toQString(asset->filePath), type, asset->durationUs / 1000))
        emit expandPreviewRequested();
}

} // namespace kx::media
