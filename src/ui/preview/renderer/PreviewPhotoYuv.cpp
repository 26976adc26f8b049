// YUV 4:2:0 versions of photos at the compose bound, for the effect block of photos with video
// effects and for photo sides of transitions. Conversions run on Qt's global thread pool, one at
// a time per photo variant; the render thread only waits when a caller asks for the synchronous
// form. Entries are shared with the frame that uses them, so a conversion ending mid-frame never
// frees a picture the frame still draws; an entry no frame asked for since the last one is dropped.
#include "ui/preview/renderer/PreviewRenderer.h"

#include "render/photo/PhotoCacheKeys.h"
#include "render/photo/PhotoYuvLoader.h"
#include "utils/Paths.h"

#include <QThreadPool>

#include <spdlog/spdlog.h>

#include <algorithm>

namespace kx {

namespace {

bool frameHasPicture(const VideoFrameYuv420& f)
{
    return f.width > 0 && f.height > 0 && !f.y.empty();
}

// A usable entry built for `entryEdge` serves a request for `edge` (0 = unbounded).
bool yuvEntryServes(const PhotoYuvEntry& e, int edge)
{
    if (edge > 0)
        return e.edge == edge || (e.edge > 0 && std::max(e.frame.width, e.frame.height) <= edge);
    return e.edge == 0;
}

// Converts a premultiplied raster; an empty frame stands for a failed conversion.
PhotoYuvEntry convertPhoto(const RgbaPremulImage& raster, int edge)
{
    PhotoYuvEntry entry;
    if (!convertRgbaPremulToYuv420(raster, &entry.frame) || !frameHasPicture(entry.frame)) {
        entry.frame = VideoFrameYuv420 {};
        return entry;
    }
    if (raster.extractAlpha(entry.alpha) && entry.alpha.width > 0 && entry.alpha.height > 0) {
        const auto w = static_cast<std::size_t>(entry.alpha.width);
        const auto h = static_cast<std::size_t>(entry.alpha.height);
        const auto stride = static_cast<std::size_t>(std::max(entry.alpha.strideY, entry.alpha.width));
        if (entry.alpha.y.size() >= stride * (h - 1) + w) {
            entry.alphaMatte.width = entry.alpha.width;
            entry.alphaMatte.height = entry.alpha.height;
            entry.alphaMatte.pixels.resize(w * h);
            for (std::size_t r = 0; r < h; ++r)
                std::copy_n(entry.alpha.y.begin() + static_cast<std::ptrdiff_t>(r * stride), w,
                    entry.alphaMatte.pixels.begin() + static_cast<std::ptrdiff_t>(r * w));
        }
    }
    entry.edge = edge;
    return entry;
}

} // namespace

const VideoFrameYuv420* PreviewRenderer::ensurePhotoYuv(
    const std::string& path, int edge, bool synchronous, const std::map<std::string, std::string>& colorMap)
{
    const PhotoYuvEntry* entry = ensurePhotoYuvEntry(path, edge, synchronous, colorMap);
    return entry ? &entry->frame : nullptr;
}

const PhotoYuvEntry* PreviewRenderer::ensurePhotoYuvEntry(
    const std::string& path, int edge, bool synchronous, const std::map<std::string, std::string>& colorMap)
{
    if (path.empty())
        return nullptr;
    const std::string key = makePhotoVariantKey(path, colorMap);
    m_photoYuvUsed.insert(key);
    const std::shared_ptr<PhotoYuvStore> store = m_photoYuv;
    {
        std::lock_guard lock(store->mutex);
        const auto found = store->entries.find(key);
        if (found != store->entries.end() && found->second) {
            const std::shared_ptr<const PhotoYuvEntry>& e = found->second;
            if (!frameHasPicture(e->frame))
                return nullptr; // a failed conversion stays failed until the photo sources change
            if (yuvEntryServes(*e, edge)) {
                m_photoYuvFrameRefs.push_back(e);
                return e.get();
            }
        }
        if (!synchronous && store->pending.contains(key))
            return nullptr;
    }

    const RgbaPremulImage* raster = ensurePhotoRgba(path, colorMap);
    if (!raster || !raster->isValid())
        return nullptr;
    RgbaPremulImage copy = *raster;
    if (edge > 0 && !copy.downscaleToLongEdge(edge)) {
        spdlog::warn("[RENDER-PHOTO] ensurePhotoYuv: downscale failed path='{}'", stripBaseDirPrefix(path));
        return nullptr;
    }

    if (synchronous) {
        auto entry = std::make_shared<PhotoYuvEntry>(convertPhoto(copy, edge));
        if (!frameHasPicture(entry->frame)) {
            spdlog::warn("[RENDER-PHOTO] ensurePhotoYuv: sync convert failed path='{}'", stripBaseDirPrefix(path));
            return nullptr;
        }
        std::shared_ptr<const PhotoYuvEntry> stored = std::move(entry);
        {
            std::lock_guard lock(store->mutex);
            store->entries[key] = stored;
            store->pending.erase(key);
        }
        m_photoYuvFrameRefs.push_back(stored);
        return stored.get();
    }

    {
        std::lock_guard lock(store->mutex);
        if (!store->pending.insert(key).second)
            return nullptr;
    }
    // The task shares the store, not the renderer: it may end after the renderer is gone.
    const std::function<void()> repaint = m_requestPreviewRepaint;
    QThreadPool::globalInstance()->start([store, key, path, edge, repaint, raster = std::move(copy)]() {
        auto entry = std::make_shared<PhotoYuvEntry>(convertPhoto(raster, edge));
        if (!frameHasPicture(entry->frame))
            spdlog::warn("[RENDER-PHOTO] ensurePhotoYuv: async convert failed path='{}'", stripBaseDirPrefix(path));
        {
            std::lock_guard lock(store->mutex);
            store->entries[key] = std::move(entry);
            store->pending.erase(key);
        }
        if (repaint)
            repaint();
    });
    return nullptr;
}

void PreviewRenderer::beginPhotoYuvFrame()
{
    m_photoYuvFrameRefs.clear();
    // Only what the last frame asked for is kept (a failed conversion too, so it is not retried
    // while it stays on screen).
    {
        std::lock_guard lock(m_photoYuv->mutex);
        std::erase_if(m_photoYuv->entries, [this](const auto& kv) {
            return !m_photoYuvUsed.contains(kv.first) && !m_photoYuv->pending.contains(kv.first);
        });
    }
    m_photoYuvUsed.clear();
}

void PreviewRenderer::resetPhotoSources()
{
    // Conversions still running store into the old store, which they alone keep alive.
    m_photoYuv = std::make_shared<PhotoYuvStore>();
    m_photoYuvFrameRefs.clear();
    ++m_photoSourcesEpoch;
}

} // namespace kx
