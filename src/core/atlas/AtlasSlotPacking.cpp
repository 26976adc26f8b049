#include "core/atlas/AtlasSlotPacking.h"

#include "core/atlas/AtlasFrameConversion.h"

#include <QTransform>

#include <spdlog/spdlog.h>

#include <cstring>

namespace kx::atlas {

namespace {

std::uint8_t* cellStart(std::uint32_t slot, const PackTarget& t)
{
    const std::size_t row = slot / t.gridCols;
    const std::size_t col = slot % t.gridCols;
    return t.buffer + (row * t.thumbHeight * t.gridCols * t.thumbWidth + col * t.thumbWidth) * 4u;
}

bool viewIsValid(const YuvFrameView& v)
{
    return v.width > 0 && v.height > 0 && v.y != nullptr;
}

bool ownedFrameIsValid(const VideoFrameYuv420& f)
{
    return f.width > 0 && f.height > 0 && !f.y.empty();
}

} // namespace

QImage rotateQuarterTurns(const QImage& image, int step)
{
    const int s = normaliseRotationStep(step);
    if (s == 0 || image.isNull()) {
        return image;
    }
    QTransform t;
    t.rotate(90.0 * s);
    return image.transformed(t, Qt::SmoothTransformation);
}

bool blitPreparedSlot(std::uint32_t slot, const QImage& image, const PackTarget& target, const std::string& path)
{
    QImage src = image.format() == QImage::Format_ARGB32_Premultiplied
        ? image
        : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (src.isNull()) {
        SPDLOG_ERROR("ThumbnailAtlasBuilder::build: convertToFormat failed at slot {} for '{}'", slot, path);
        return false;
    }
    const int w = static_cast<int>(target.thumbWidth);
    const int h = static_cast<int>(target.thumbHeight);
    if (src.width() != w || src.height() != h) {
        const QImage scaled = src.scaled(w, h, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        const int x = std::max(0, (scaled.width() - w) / 2);
        const int y = std::max(0, (scaled.height() - h) / 2);
        src = scaled.copy(x, y, w, h);
        if (src.format() != QImage::Format_ARGB32_Premultiplied) {
            src = src.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        }
        if (src.isNull() || src.width() != w || src.height() != h) {
            SPDLOG_ERROR("ThumbnailAtlasBuilder::build: convertToFormat failed at slot {} for '{}'", slot, path);
            return false;
        }
    }
    std::uint8_t* cell = cellStart(slot, target);
    const std::size_t stride = static_cast<std::size_t>(target.gridCols) * target.thumbWidth * 4u;
    for (int row = 0; row < h; ++row) {
        std::memcpy(
            cell + static_cast<std::size_t>(row) * stride, src.constScanLine(row), static_cast<std::size_t>(w) * 4u);
    }
    return true;
}

void paintSlotBlack(std::uint32_t slot, const PackTarget& target)
{
    static const std::uint8_t kBlack[4] = { 0, 0, 0, 0xff };
    std::uint8_t* cell = cellStart(slot, target);
    const std::size_t stride = static_cast<std::size_t>(target.gridCols) * target.thumbWidth * 4u;
    for (std::uint32_t row = 0; row < target.thumbHeight; ++row) {
        std::uint8_t* p = cell + row * stride;
        for (std::uint32_t x = 0; x < target.thumbWidth; ++x) {
            std::memcpy(p + x * 4u, kBlack, 4);
        }
    }
}

void SlotRoutine::operator()(const Response& response, std::uint64_t slotIndex)
{
    if (cancel && cancel->load()) {
        return;
    }
    const auto slot = static_cast<std::uint32_t>(slotIndex);
    const bool useView = viewIsValid(response.view);
    const bool frameValid = useView || ownedFrameIsValid(response.frame);
    if (!response.ok || !frameValid) {
        SPDLOG_WARN(
            "ThumbnailAtlasBuilder: slot decode failed for '{}' inputIdx={} wantUs={} ok={} frameValid={} rc={} "
            "gotPtsUs={} -- slot stays at placeholder colour",
            path, slotIndex, response.wantUs, response.ok, frameValid, response.rc, response.ptsUs);
        if (progressive) {
            progressive->markSlotSkipped(slot);
        }
        return;
    }
    const int w = static_cast<int>(target.thumbWidth);
    const int h = static_cast<int>(target.thumbHeight);
    const QImage converted
        = useView ? yuvFrameToBgraImage(response.view, w, h) : yuvFrameToBgraImage(response.frame, w, h);
    if (converted.isNull()) {
        SPDLOG_ERROR("ThumbnailAtlasBuilder::build: pixel conversion failed at slot {} for '{}' -- aborting build "
                     "(likely unsupported pixel format)",
            slot, path);
        abort = true;
        return;
    }
    const QImage rotated = rotateQuarterTurns(converted, target.rotation90Step);
    if (rotated.isNull()) {
        SPDLOG_ERROR("ThumbnailAtlasBuilder::build: rotation failed at slot {} for '{}'", slot, path);
        abort = true;
        return;
    }
    if (onHeroFrame && !heroFired.exchange(true)) {
        SPDLOG_INFO(
            "ThumbnailAtlasBuilder: hero frame ready for '{}' (first decode landed; full atlas still building)", path);
        onHeroFrame(rotated);
    }
    if (blitPreparedSlot(slot, rotated, target, path)) {
        if (slot < filled.size()) {
            filled[slot] = 1;
        }
    } else {
        abort = true;
    }
    if (progressive) {
        progressive->markSlotDirty(slot, rotated);
    }
    if (onSlotReady) {
        onSlotReady(slot, rotated);
    }
}

namespace {

enum class PackOutcome { Packed, Aborted };

PackOutcome packOneSlot(
    std::uint32_t slot, const VideoFrameYuv420& frame, const PackTarget& target, const std::string& path)
{
    const QImage converted
        = yuvFrameToBgraImage(frame, static_cast<int>(target.thumbWidth), static_cast<int>(target.thumbHeight));
    if (converted.isNull()) {
        SPDLOG_ERROR("ThumbnailAtlasBuilder::build: pixel conversion failed at slot {} for '{}' -- aborting build "
                     "(likely unsupported pixel format)",
            slot, path);
        return PackOutcome::Aborted;
    }
    const QImage rotated = rotateQuarterTurns(converted, target.rotation90Step);
    if (rotated.isNull()) {
        SPDLOG_ERROR("ThumbnailAtlasBuilder::build: rotation failed at slot {} for '{}'", slot, path);
        return PackOutcome::Aborted;
    }
    return blitPreparedSlot(slot, rotated, target, path) ? PackOutcome::Packed : PackOutcome::Aborted;
}

} // namespace

PackSummary packRemainingSlots(const std::vector<Response>& responses, const std::vector<std::uint8_t>& filled,
    const PackTarget& target, const std::string& path)
{
    PackSummary summary;
    for (std::size_t i = 0; i < responses.size(); ++i) {
        const auto slot = static_cast<std::uint32_t>(i);
        if (i < filled.size() && filled[i] == 1) {
            ++summary.ok;
            continue;
        }
        const Response& r = responses[i];
        if (!r.ok || !ownedFrameIsValid(r.frame)) {
            paintSlotBlack(slot, target);
            ++summary.padded;
            continue;
        }
        if (packOneSlot(slot, r.frame, target, path) == PackOutcome::Aborted) {
            summary.aborted = true;
            return summary;
        }
        ++summary.ok;
    }
    return summary;
}

} // namespace kx::atlas
