#pragma once

#include "core/media/AudioPcmS16.h"
#include "core/media/VideoFrameYuv420.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kx {

// Shared readers per source path: everybody who decodes media of the open project (preview,
// thumbnails, audio prewarming, export, cutout) reads through one of these so that a source is
// opened once per size bucket and reader instance. Implementations are safe to call from any
// thread.
//
// Paths are UTF-8; times are microseconds of the source's own time line. Video reads return 0 on
// success and a negative code otherwise: -1 for an empty path, -2 when the source cannot be
// opened or has no video, else the reader's FFmpeg code (AVERROR_EOF at the end of the stream).
class IMediaSourceCache {
public:
    // Receives intermediate frames of a forward decode; returning false stops the read.
    using ProgressCallback = std::function<bool(std::shared_ptr<const VideoFrameYuv420>)>;

    virtual ~IMediaSourceCache() = default;

    // Shared reader of the path in bucket max(targetHeight, 0). The frame is fitted into
    // targetWidth x targetHeight when both are positive (0 = native size); budgetUs > 0 lets a
    // scrub read answer early.
    virtual int readVideoFrameAt(const std::string& path, std::int64_t wantUs, VideoFrameYuv420& out, int targetWidth,
        int targetHeight, std::int64_t budgetUs)
        = 0;
    // Native size, no budget.
    virtual int readVideoFrameAt(const std::string& path, std::int64_t wantUs, VideoFrameYuv420& out) = 0;
    // Through reader `instance` (0 = the shared reader, negative counts as 0).
    virtual int readVideoFrameAtInstance(const std::string& path, std::int64_t wantUs, VideoFrameYuv420& out,
        int instance, int targetWidth, int targetHeight, std::int64_t budgetUs)
        = 0;
    // Through the long-lived lane reader named `laneKey`; an empty key is a plain shared read.
    virtual int readVideoFrameForLane(const std::string& laneKey, const std::string& path, std::int64_t wantUs,
        VideoFrameYuv420& out, int targetWidth, int targetHeight, std::int64_t budgetUs)
        = 0;
    // Forgets a lane; its reader closes once no read holds it. Unknown keys are ignored.
    virtual void releaseLane(const std::string& laneKey) = 0;
    // Shared reader, no budget, intermediate frames handed to `onProgress` when it is callable.
    virtual int readVideoFrameAt(const std::string& path, std::int64_t wantUs, VideoFrameYuv420& out, int targetWidth,
        int targetHeight, const ProgressCallback& onProgress)
        = 0;
    // Interleaved S16 PCM at sampleRate x channels. -22 for bad arguments, -1 when the source
    // cannot be opened, AVERROR_STREAM_NOT_FOUND without audio, else the reader's result.
    virtual int readAudioPcmAt(const std::string& path, std::int64_t localUs, std::int32_t frames,
        std::int32_t sampleRate, std::int32_t channels, AudioPcmS16& out)
        = 0;
    virtual int readAudioPcmAtInstance(const std::string& path, std::int64_t localUs, std::int32_t frames,
        std::int32_t sampleRate, std::int32_t channels, AudioPcmS16& out, int instance)
        = 0;
    // Apply to the video readers of the path that are open now; later readers start from defaults.
    virtual void setSeekStrategyForPath(const std::string& path, bool aggressive) = 0;
    virtual void setScrubKeyframeSnapForPath(const std::string& path, bool enabled) = 0;

    // Thumbnail spelling of the sized read: no budget; `flags` is reserved and passed as 0.
    int readVideoFrame(const std::string& utf8Path, std::int64_t timeUs, VideoFrameYuv420& out, int targetWidth,
        int targetHeight, std::uint64_t flags)
    {
        (void)flags;
        return readVideoFrameAt(utf8Path, timeUs, out, targetWidth, targetHeight, std::int64_t { 0 });
    }
};

} // namespace kx
