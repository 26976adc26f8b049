#pragma once

#include "project/helpers/ColorStrings.h"
#include "render/photo/RgbaPremulImage.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace kx {

// Decoded photos for the live preview, decoded on Qt's global thread pool at bounded long edges.
// Serves the nearest acceptable size while a better one decodes, keeps SVG colour variants apart,
// holds back new decodes while the user scrubs and reports finished decodes per path.
//
// Decode jobs share ownership of the cache, so it only exists behind a shared pointer (create()).
// Threads: GUI (prewarm, seed, scrub, drops queue, request, clear), the preview render thread
// (ensure, findReady, applyPendingColorVariantDrops) and pool workers (decodes, callbacks).
class PhotoPreviewCache : public std::enable_shared_from_this<PhotoPreviewCache> {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // Decoder of one request (path, out, maxLongEdge, colour map); the photo loader by default.
    using Decoder = std::function<bool(const std::string&, RgbaPremulImage*, int, const SvgColorMap&)>;
    using ReadyCallback = std::function<void()>;

    struct Options {
        Clock clock; // steady clock when empty
        Decoder decoder; // loadPhotoToRgbaPremul when empty
    };

    static std::shared_ptr<PhotoPreviewCache> create(Options options = {});

    PhotoPreviewCache(const PhotoPreviewCache&) = delete;
    PhotoPreviewCache& operator=(const PhotoPreviewCache&) = delete;

    // How long scrub mode holds back new decodes after the last report.
    static constexpr std::chrono::milliseconds kScrubHold { 300 };

    void ensure(const std::string& path, int maxLongEdge, const SvgColorMap& colorMap = {});
    // Raster to draw now (exact size, else the best acceptable substitute), or null. The pointer
    // stays valid until clear(), a colour-variant drop or a newer result for the same key.
    const RgbaPremulImage* findReady(const std::string& path, int maxLongEdge, const SvgColorMap& colorMap = {});
    // One-shot callback run (on the pool thread) when the next decode for any variant of the path ends.
    void request(const std::string& path, ReadyCallback callback);
    void prewarm(const std::vector<std::string>& paths, int maxLongEdge);
    void seedFullRes(const std::string& path, RgbaPremulImage&& raster);
    void setInteractiveScrub(bool scrubbing);
    void queueColorVariantDrop(const std::string& path, const SvgColorMap& colorMap);
    void applyPendingColorVariantDrops();
    void clear();
    std::uint64_t generation() const { return generation_.load(std::memory_order_acquire); }

    // True when a cached raster with edge `have` may serve a request for edge `want`.
    static bool acceptableSubstitute(int have, int want);

private:
    struct Entry {
        RgbaPremulImage image;
        bool failed = false;
    };

    explicit PhotoPreviewCache(Options options);

    bool hasUsableLocked(const std::string& variantKey, int edge) const;
    const Entry* findBestLocked(const std::string& variantKey, int edge) const;
    void pumpQueueLocked(const std::string& variantKey);
    bool canStartDecodeLocked() const;
    void startDecodeLocked(const std::string& variantKey, int edge);
    void onDecodeFinished(
        const std::string& variantKey, const std::string& path, int edge, RgbaPremulImage&& raster, bool ok);
    std::chrono::steady_clock::time_point now() const;

    Options options_;

    mutable std::mutex stateMutex_;
    std::unordered_map<std::string, Entry> images_;
    std::unordered_map<std::string, int> inFlight_;
    std::unordered_map<std::string, std::vector<int>> pendingEdges_;
    std::unordered_map<std::string, std::string> variantSource_;
    std::unordered_map<std::string, SvgColorMap> variantColorMap_;
    bool interactiveScrub_ = false;
    std::chrono::steady_clock::time_point scrubHoldUntil_ {};
    std::atomic<std::uint64_t> generation_ { 0 };
    std::vector<std::string> pendingColorDrops_;

    std::mutex callbackMutex_;
    std::unordered_map<std::string, std::vector<ReadyCallback>> readyCallbacks_; // registration order per path
};

} // namespace kx
