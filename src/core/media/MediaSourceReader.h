#pragma once

#include "av/DecoderHwCandidates.h"
#include "core/media/AudioPcmS16.h"
#include "core/media/VideoFrameYuv420.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kx {

// Synchronous random-access reader of one media file: the video frame shown at a time, sorted
// batches of thumbnail frames, and resampled 16-bit PCM from a time.
//
// Every public operation locks the reader's mutex for its whole run, so one reader can be used by
// several threads in turn; callbacks run on the calling thread with the reader locked and must not
// call back into the same reader. Errors are FFmpeg's negative codes.
class MediaSourceReader {
public:
    struct Info {
        std::int64_t durationUs = 0;
        bool hasVideo = false;
        bool hasAudio = false;
        std::int32_t width = 0;
        std::int32_t height = 0;
        double fps = 0.0;
        std::int64_t bitRate = 0;
        std::int32_t sampleRate = 0;
        std::int32_t channels = 0;
        std::string codecName;
        std::int32_t rotationDeg = 0; // clockwise display rotation; frames stay in coded orientation
        std::int32_t colorPrimaries = 2;
        std::int32_t colorTrc = 2;
        std::int32_t colorSpace = 2;
        std::int32_t colorRange = 0;
        std::int32_t bitDepth = 8;
    };

    // How far a read decodes forward before it prefers a seek.
    enum class SeekStrategy : std::uint8_t {
        Default = 0, // 5 s
        Aggressive = 1, // 100 ms
    };

    struct ThumbnailRequest {
        std::int64_t wantUs = 0; // negative counts as 0
        std::int32_t targetWidth = 0; // both positive: fit inside that box, else native size
        std::int32_t targetHeight = 0;
        bool seekToKeyframe = false; // always seek and answer the keyframe at or before wantUs
        bool wantView = false; // deliver a zero-copy view (valid inside the callback only)
    };

    struct ThumbnailResponse {
        std::int64_t wantUs = 0;
        std::int64_t ptsUs = 0; // INT64_MIN when the request failed
        VideoFrameYuv420 frame;
        VideoFrameYuv420View view;
        bool ok = false;
        int rc = -22; // AVERROR(EINVAL) until served
    };

    struct ReadStats {
        std::int64_t totalUs = 0;
        std::int64_t seekUs = 0;
        std::int64_t decodeUs = 0;
        std::int64_t convertUs = 0;
        std::int64_t progressiveUs = 0;
        std::int32_t framesDecoded = 0;
        std::int64_t firstDecodedPtsUs = 0;
        bool didSeek = false;
        bool backward = false;
    };

    // Receives intermediate frames of a forward decode after a seek; false stops the read.
    using ProgressCallback = std::function<bool(std::shared_ptr<const VideoFrameYuv420>)>;
    // Called once per served or failed thumbnail request with its index into the request list.
    using ResponseCallback = std::function<void(const ThumbnailResponse&, std::size_t)>;

    MediaSourceReader();
    ~MediaSourceReader();
    MediaSourceReader(const MediaSourceReader&) = delete;
    MediaSourceReader& operator=(const MediaSourceReader&) = delete;

    // 0 when the container and every decoder it needed opened (a file with neither stream opens).
    int open(const std::string& utf8Path);
    void close();
    bool isOpen() const;
    Info info() const;
    std::int64_t gopUs() const;
    // "none", "sw", "d3d11va", "dxva2", "nvdec", "qsv" or "?".
    const char* decodeModeName() const;

    // Effective at the next open; ignored with a warning while open.
    void setAudioOnly(bool audioOnly);
    void setForceSoftwareDecode(bool force);
    void setHwModeOverride(HwModeList modes);
    void setVideoDecodeThreadLimit(int threads);

    // Effective at once.
    void setScrubKeyframeSnap(bool snap);
    void setSeekStrategy(SeekStrategy strategy);
    void revertSeekStrategyToAuto();
    SeekStrategy seekStrategy() const;
    void setAudioOutputFormat(std::int32_t sampleRate, std::int32_t channels);

    // The frame at wantUs: the first frame, from the decoder position, whose time is at least
    // wantUs - 16 ms (its ptsUs says which one it is). AVERROR_EOF when none is left.
    int readVideoFrameAt(std::int64_t wantUs, VideoFrameYuv420& out);
    // Fitted into the target box when both sizes are positive; budgetUs > 0 makes it a scrub read.
    int readVideoFrameAt(
        std::int64_t wantUs, VideoFrameYuv420& out, int targetWidth, int targetHeight, std::int64_t budgetUs);
    int readVideoFrameAt(std::int64_t wantUs, VideoFrameYuv420& out, int targetWidth, int targetHeight,
        const ProgressCallback& onProgress);
    ReadStats lastReadStats() const;

    // One response per request, in request order; requests are served sorted by time.
    std::vector<ThumbnailResponse> readVideoFramesAt(const std::vector<ThumbnailRequest>& requests,
        const ResponseCallback& onResponse = {}, const std::atomic<bool>* cancel = nullptr, bool releaseFrames = false);
    // Keyframe times of the container index (empty when the container has no index).
    std::vector<std::int64_t> getVideoKeyframeTimestampsUs();

    // Interleaved S16 at the output format (48 kHz stereo by default), always frames * channels
    // samples long (silence where nothing was produced). status: 2 on error, 1 at the end of the
    // audio with nothing produced, else 0.
    int readAudioPcmAt(std::int64_t localUs, std::int32_t frames, AudioPcmS16& out, std::int32_t* status);
    int readAudioPcmAt(std::int64_t localUs, std::int32_t frames, AudioPcmS16& out);

    struct Impl;

private:
    mutable std::mutex mutex_;
    std::unique_ptr<Impl> impl_;
};

// Creation time stored in the file's metadata ("creation_time" of the container, then of each
// stream) in milliseconds since 1970-01-01 UTC; 0 when the file has none.
std::int64_t probeMediaCreationTimeMs(const std::string& utf8Path);

// Parses a "creation_time" text (YYYY-MM-DDTHH:MM:SS[.fff][Z|+hh:mm|-hhmm]) to milliseconds since
// 1970-01-01 UTC; 0 when it does not parse or lies before 1970.
std::int64_t parseCreationTimeMs(const char* text);

} // namespace kx
