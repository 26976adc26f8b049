#include "render/photo/PhotoPreviewCache.h"

#include "render/photo/PhotoCacheKeys.h"
#include "render/photo/PhotoYuvLoader.h"

#include <QThreadPool>

#include <spdlog/spdlog.h>

#include <algorithm>

namespace kx {

std::shared_ptr<PhotoPreviewCache> PhotoPreviewCache::create(Options options)
{
    return std::shared_ptr<PhotoPreviewCache>(new PhotoPreviewCache(std::move(options)));
}

PhotoPreviewCache::PhotoPreviewCache(Options options)
    : options_(std::move(options))
{
    if (!options_.decoder) {
        options_.decoder = [](const std::string& path, RgbaPremulImage* out, int edge, const SvgColorMap& map) {
            return loadPhotoToRgbaPremul(path, out, edge, map);
        };
    }
}

std::chrono::steady_clock::time_point PhotoPreviewCache::now() const
{
    return options_.clock ? options_.clock() : std::chrono::steady_clock::now();
}

bool PhotoPreviewCache::acceptableSubstitute(int have, int want)
{
    if (want <= 0) {
        return have <= 0;
    }
    if (have <= 0) {
        return true;
    }
    return have <= want && (want < 128 || have >= want / 2);
}

const PhotoPreviewCache::Entry* PhotoPreviewCache::findBestLocked(const std::string& variantKey, int edge) const
{
    const std::string prefix = variantKey + "|";
    const Entry* best = nullptr;
    int bestEdge = 0;
    for (const auto& [key, entry] : images_) {
        if (!entry.image.isValid() || key.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        const int e = parsePhotoCacheKeyEdge(key);
        if (!acceptableSubstitute(e, edge)) {
            continue;
        }
        if (best == nullptr || e > bestEdge) {
            best = &entry;
            bestEdge = e;
        }
    }
    return best;
}

bool PhotoPreviewCache::hasUsableLocked(const std::string& variantKey, int edge) const
{
    const auto it = images_.find(makePhotoCacheKey(variantKey, edge));
    if (it != images_.end() && it->second.image.isValid()) {
        return true;
    }
    return findBestLocked(variantKey, edge) != nullptr;
}

bool PhotoPreviewCache::canStartDecodeLocked() const
{
    return !interactiveScrub_ || now() >= scrubHoldUntil_;
}

void PhotoPreviewCache::ensure(const std::string& path, int maxLongEdge, const SvgColorMap& colorMap)
{
    if (path.empty() || (maxLongEdge >= 1 && maxLongEdge <= 127)) {
        return;
    }
    const std::string variantKey = makePhotoVariantKey(path, colorMap);
    std::lock_guard lock(stateMutex_);
    if (hasUsableLocked(variantKey, maxLongEdge)) {
        return;
    }
    variantSource_[variantKey] = path;
    variantColorMap_[variantKey] = colorMap;
    const auto exact = images_.find(makePhotoCacheKey(variantKey, maxLongEdge));
    if (exact != images_.end() && (exact->second.image.isValid() || exact->second.failed)) {
        return;
    }
    const auto queued = pendingEdges_.find(variantKey);
    if (queued != pendingEdges_.end() && !queued->second.empty()) {
        if (std::find(queued->second.begin(), queued->second.end(), maxLongEdge) == queued->second.end()) {
            queued->second.push_back(maxLongEdge);
        }
        return;
    }
    const auto running = inFlight_.find(variantKey);
    if (running != inFlight_.end()) {
        const int o = running->second;
        const int a = maxLongEdge;
        const bool serves = (a <= 0 && o <= 0) || (a > 0 && o <= 0) || (a > 0 && o <= a && o >= a / 2);
        if (!serves) {
            pendingEdges_[variantKey] = { maxLongEdge };
        }
        return;
    }
    if (canStartDecodeLocked()) {
        startDecodeLocked(variantKey, maxLongEdge);
    } else {
        pendingEdges_[variantKey].push_back(maxLongEdge);
    }
}

const RgbaPremulImage* PhotoPreviewCache::findReady(
    const std::string& path, int maxLongEdge, const SvgColorMap& colorMap)
{
    if (path.empty()) {
        return nullptr;
    }
    const std::string variantKey = makePhotoVariantKey(path, colorMap);
    std::lock_guard lock(stateMutex_);
    const auto it = images_.find(makePhotoCacheKey(variantKey, maxLongEdge));
    if (it != images_.end() && it->second.image.isValid()) {
        return &it->second.image;
    }
    const Entry* best = findBestLocked(variantKey, maxLongEdge);
    return best != nullptr ? &best->image : nullptr;
}

void PhotoPreviewCache::request(const std::string& path, ReadyCallback callback)
{
    if (path.empty() || !callback) {
        return;
    }
    std::lock_guard lock(callbackMutex_);
    readyCallbacks_[path].push_back(std::move(callback));
}

void PhotoPreviewCache::prewarm(const std::vector<std::string>& paths, int maxLongEdge)
{
    for (const std::string& path : paths) {
        ensure(path, maxLongEdge, {});
    }
}

void PhotoPreviewCache::seedFullRes(const std::string& path, RgbaPremulImage&& raster)
{
    if (path.empty() || !raster.isValid()) {
        spdlog::error("[RENDER-PHOTO] PhotoPreviewCache: cannot seed '{}' with an invalid image", path);
        return;
    }
    std::lock_guard lock(stateMutex_);
    Entry& entry = images_[makePhotoCacheKey(path, 0)];
    if (entry.image.isValid()) {
        return;
    }
    entry.image = std::move(raster);
    entry.failed = false;
    variantSource_[path] = path;
    spdlog::info(
        "[RENDER-PHOTO] PhotoPreviewCache: seeded {}x{} for '{}'", entry.image.width, entry.image.height, path);
}

void PhotoPreviewCache::setInteractiveScrub(bool scrubbing)
{
    std::lock_guard lock(stateMutex_);
    interactiveScrub_ = scrubbing;
    if (scrubbing) {
        scrubHoldUntil_ = now() + kScrubHold;
        return;
    }
    scrubHoldUntil_ = {};
    std::vector<std::string> keys;
    keys.reserve(pendingEdges_.size());
    for (const auto& [key, edges] : pendingEdges_) {
        if (!edges.empty()) {
            keys.push_back(key);
        }
    }
    for (const std::string& key : keys) {
        pumpQueueLocked(key);
    }
}

void PhotoPreviewCache::pumpQueueLocked(const std::string& variantKey)
{
    for (;;) {
        auto queued = pendingEdges_.find(variantKey);
        if (queued == pendingEdges_.end() || queued->second.empty() || inFlight_.count(variantKey) != 0) {
            return;
        }
        const int edge = queued->second.front();
        queued->second.erase(queued->second.begin());
        if (queued->second.empty()) {
            pendingEdges_.erase(queued);
        }
        const auto exact = images_.find(makePhotoCacheKey(variantKey, edge));
        if (hasUsableLocked(variantKey, edge)
            || (exact != images_.end() && (exact->second.image.isValid() || exact->second.failed))) {
            continue;
        }
        if (canStartDecodeLocked()) {
            startDecodeLocked(variantKey, edge);
        } else {
            auto& q = pendingEdges_[variantKey];
            q.insert(q.begin(), edge);
        }
        return;
    }
}

void PhotoPreviewCache::startDecodeLocked(const std::string& variantKey, int edge)
{
    const auto src = variantSource_.find(variantKey);
    const std::string path = src != variantSource_.end() ? src->second : variantKey;
    const auto mapIt = variantColorMap_.find(variantKey);
    SvgColorMap colorMap = mapIt != variantColorMap_.end() ? mapIt->second : SvgColorMap {};
    inFlight_[variantKey] = edge;
    spdlog::info("[RENDER-PHOTO] PhotoPreviewCache: async decode path='{}' maxLongEdge={}", path, edge);
    std::shared_ptr<PhotoPreviewCache> self = shared_from_this();
    QThreadPool::globalInstance()->start([self, variantKey, path, edge, colorMap = std::move(colorMap)]() {
        RgbaPremulImage raster;
        const bool ok = self->options_.decoder(path, &raster, edge, colorMap) && raster.isValid();
        if (ok) {
            spdlog::info("[RENDER-PHOTO] PhotoPreviewCache: decode ok path='{}' size={}x{} maxLongEdge={}", path,
                raster.width, raster.height, edge);
        } else {
            spdlog::warn("[RENDER-PHOTO] PhotoPreviewCache: decode failed path='{}'", path);
        }
        self->onDecodeFinished(variantKey, path, edge, std::move(raster), ok);
    });
}

void PhotoPreviewCache::onDecodeFinished(
    const std::string& variantKey, const std::string& path, int edge, RgbaPremulImage&& raster, bool ok)
{
    {
        std::lock_guard lock(stateMutex_);
        if (variantKey != path && variantSource_.count(variantKey) == 0) {
            spdlog::debug(
                "[RENDER-PHOTO] PhotoPreviewCache: discarding decode for retired colour variant path='{}'", path);
            inFlight_.erase(variantKey);
            pendingEdges_.erase(variantKey);
            return;
        }
        Entry& entry = images_[makePhotoCacheKey(variantKey, edge)];
        entry.failed = !ok;
        entry.image = ok ? std::move(raster) : RgbaPremulImage {};
        inFlight_.erase(variantKey);
        pumpQueueLocked(variantKey);
    }
    std::vector<ReadyCallback> callbacks;
    {
        std::lock_guard lock(callbackMutex_);
        const auto it = readyCallbacks_.find(path);
        if (it != readyCallbacks_.end()) {
            callbacks = std::move(it->second);
            readyCallbacks_.erase(it);
        }
    }
    for (ReadyCallback& cb : callbacks) {
        cb();
    }
}

void PhotoPreviewCache::queueColorVariantDrop(const std::string& path, const SvgColorMap& colorMap)
{
    if (path.empty()) {
        return;
    }
    const std::string variantKey = makePhotoVariantKey(path, colorMap);
    if (variantKey == path) {
        return;
    }
    std::lock_guard lock(stateMutex_);
    if (std::find(pendingColorDrops_.begin(), pendingColorDrops_.end(), variantKey) == pendingColorDrops_.end()) {
        pendingColorDrops_.push_back(variantKey);
    }
}

void PhotoPreviewCache::applyPendingColorVariantDrops()
{
    std::lock_guard lock(stateMutex_);
    std::vector<std::string> drops = std::move(pendingColorDrops_);
    pendingColorDrops_.clear();
    std::size_t dropped = 0;
    for (const std::string& variantKey : drops) {
        const auto src = variantSource_.find(variantKey);
        if (src == variantSource_.end() || src->second == variantKey) {
            continue;
        }
        const std::string prefix = variantKey + "|";
        for (auto it = images_.begin(); it != images_.end();) {
            if (it->first.compare(0, prefix.size(), prefix) == 0) {
                it = images_.erase(it);
            } else {
                ++it;
            }
        }
        variantColorMap_.erase(variantKey);
        pendingEdges_.erase(variantKey);
        variantSource_.erase(variantKey);
        ++dropped;
    }
    if (dropped > 0) {
        generation_.fetch_add(1, std::memory_order_acq_rel);
        spdlog::debug(
            "[RENDER-PHOTO] PhotoPreviewCache: dropped {} of {} queued colour variant(s)", dropped, drops.size());
    }
}

void PhotoPreviewCache::clear()
{
    std::lock_guard lock(stateMutex_);
    if (!images_.empty()) {
        generation_.fetch_add(1, std::memory_order_acq_rel);
    }
    images_.clear();
    inFlight_.clear();
    pendingEdges_.clear();
    variantSource_.clear();
    variantColorMap_.clear();
    pendingColorDrops_.clear();
    interactiveScrub_ = false;
    scrubHoldUntil_ = {};
}

} // namespace kx
