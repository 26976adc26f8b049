#pragma once

#include "av/DecoderHwCandidates.h"
#include "core/media/IMediaSourceCache.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kx::proxy {
class IProxyResolver;
}

namespace kx {

// Shares open media source readers between everybody who decodes media of the project: one
// reader per (resolved path, stream kind, size bucket, reader instance), at most `maxEntries`
// of them (least recently used closed first), plus long-lived lane readers outside the LRU.
// Every path is first passed through the installed proxy resolver.
//
// All operations are thread-safe. The cache mutex is never held while a source opens, a frame
// decodes or the resolver runs; readers are shared-owned, so eviction never closes a reader that
// another thread is reading from.
class MediaSourceCache final : public IMediaSourceCache {
public:
    enum class StreamKind : std::uint8_t { Video = 0, Audio = 1 };

    // What the owner can observe about the cache.
    struct Statistics {
        std::int64_t proxyHits = 0;
        std::int64_t proxyMisses = 0;
        std::int32_t entries = 0;
        std::int32_t lanes = 0;
        std::int32_t maxEntries = 0;
        std::int32_t activeLaneSwaps = 0;
    };

    MediaSourceCache();
    ~MediaSourceCache() override;
    MediaSourceCache(const MediaSourceCache&) = delete;
    MediaSourceCache& operator=(const MediaSourceCache&) = delete;

    int readVideoFrameAt(const std::string& path, std::int64_t wantUs, VideoFrameYuv420& out, int targetWidth,
        int targetHeight, std::int64_t budgetUs) override;
    int readVideoFrameAt(const std::string& path, std::int64_t wantUs, VideoFrameYuv420& out) override;
    int readVideoFrameAtInstance(const std::string& path, std::int64_t wantUs, VideoFrameYuv420& out, int instance,
        int targetWidth, int targetHeight, std::int64_t budgetUs) override;
    int readVideoFrameForLane(const std::string& laneKey, const std::string& path, std::int64_t wantUs,
        VideoFrameYuv420& out, int targetWidth, int targetHeight, std::int64_t budgetUs) override;
    void releaseLane(const std::string& laneKey) override;
    int readVideoFrameAt(const std::string& path, std::int64_t wantUs, VideoFrameYuv420& out, int targetWidth,
        int targetHeight, const ProgressCallback& onProgress) override;
    int readAudioPcmAt(const std::string& path, std::int64_t localUs, std::int32_t frames, std::int32_t sampleRate,
        std::int32_t channels, AudioPcmS16& out) override;
    int readAudioPcmAtInstance(const std::string& path, std::int64_t localUs, std::int32_t frames,
        std::int32_t sampleRate, std::int32_t channels, AudioPcmS16& out, int instance) override;
    void setSeekStrategyForPath(const std::string& path, bool aggressive) override;
    void setScrubKeyframeSnapForPath(const std::string& path, bool enabled) override;

    // Closes every reader (and lane) of the path as the resolver maps it now.
    void evictPath(const std::string& path);
    // Closes every reader keyed by `path` exactly as given; returns the number closed.
    int evictCachedPathExact(const std::string& path, bool includeLanes);
    // Drops every entry and lane. Settings, counters and open durations stay.
    void clear();

    // Settings: they apply to readers created afterwards.
    void setForceSoftwareDecode(bool on);
    void setHwModeOverride(HwModeList modes);
    void setMaxEntries(std::int32_t n);
    void setVideoDecodeThreadLimit(std::int32_t n);
    // Not owned; the caller installs null before destroying the resolver.
    void setProxyResolver(proxy::IProxyResolver* resolver);
    proxy::IProxyResolver* proxyResolver() const;

    // Last successful video open time of the resolved path in microseconds; 0 when unknown.
    std::int64_t openDurationUs(const std::string& path) const;
    bool hasDedicatedInstances() const;
    // Closes dedicated readers (instance > 0) of paths not in the list; returns how many.
    std::int32_t pruneDedicatedInstances(const std::vector<std::string>& keepPaths);
    // Opens the audio reader of (path, instance); true when it is usable and has audio.
    bool prewarmAudio(const std::string& path, int instance);
    // True when that audio reader exists and its open has finished; never waits.
    bool isAudioWarm(const std::string& path, int instance);

    Statistics statistics() const;

    struct Impl;

private:
    int readVideoFrameImpl(const std::string& path, std::int64_t wantUs, VideoFrameYuv420& out, int targetWidth,
        int targetHeight, std::int64_t budgetUs, const ProgressCallback* onProgress, int instance);

    std::unique_ptr<Impl> impl_;
};

// The text a stream kind is logged as: "video" or "audio".
const char* streamKindName(MediaSourceCache::StreamKind kind);

} // namespace kx
