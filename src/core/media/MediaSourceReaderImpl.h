#pragma once
// The reader's private state and its internal operations. The operations are implemented by
// topic: opening (MediaSourceReaderOpen.cpp), the decode loop (ReaderDecodeLoop.cpp), frame
// conversion (ReaderFrameConversion.cpp), single-frame reads (ReaderVideoRead.cpp), batches
// (ReaderThumbnails.cpp) and audio (ReaderAudio.cpp).

#include "av/decoder/AVDecoder.h"
#include "core/media/DamagedDataTolerance.h"
#include "core/media/MediaSourceReader.h"

#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace kx {

// Repositions a demuxer on its first byte (for inputs that cannot seek by time); 0 or an error.
int seekToFirstByte(AVFormatContext* formatCtx);

struct MediaSourceReader::Impl {
    static constexpr std::int64_t kUnsetUs = INT64_MIN;
    static constexpr std::int64_t kFrameToleranceUs = 16'000; // a frame "is at" W when G + 16 ms >= W
    static constexpr int kGreenFrameThreshold = 6;
    static constexpr std::size_t kMaxObservedKeyframes = 16384;
    static constexpr std::size_t kMaxRecentPacketDts = 256;
    static constexpr int kMaxStaleFrames = 64;
    // Packets passed over while a seek waits for its keyframe before the wait gives up.
    static constexpr int kMaxPacketsAwaitingKeyframe = 600;

    Impl();
    ~Impl();

    // ---- source ----
    std::string path;
    AVFormatContext* formatCtx = nullptr;
    int videoStream = -1;
    int audioStream = -1;
    Info info;
    bool isOpen = false;

    // ---- settings (survive close) ----
    bool audioOnly = false;
    bool forceSoftwareDecode = false;
    HwModeList hwModeOverride;
    int videoDecodeThreadLimit = 0;
    bool scrubKeyframeSnap = false;
    SeekStrategy seekStrategy = SeekStrategy::Default;
    bool seekStrategyExplicit = false;
    int outSampleRate = 48000;
    int outChannels = 2;
    std::int64_t gopUs = 0;

    // ---- scratch objects shared by all reads ----
    AVPacket* pkt = nullptr;
    AVFrame* frame = nullptr;

    // ---- video decode state ----
    std::unique_ptr<AVDecoder> decoder;
    AVCodecParameters* videoParams = nullptr;
    struct ScalerSlot {
        SwsContext* ctx = nullptr;
        int srcW = 0, srcH = 0, srcFmt = -1, dstW = 0, dstH = 0;
    };
    ScalerSlot scalers[2];
    AVFrame* hwTransferFrame = nullptr;
    int greenFrameCount = 0;
    std::int64_t cursorUs = kUnsetUs;
    std::int64_t headFramePtsUs = kUnsetUs;
    AVFrame* cachedFrame = nullptr; // reference to the last answered decoded frame
    std::int64_t cachedPtsUs = kUnsetUs;
    int cachedTargetW = 0;
    int cachedTargetH = 0;
    std::vector<std::int64_t> keyframeIndexUs;
    std::map<std::int64_t, std::int64_t> observedKeyframes; // keyframe pts (us) -> packet dts (stream tb)
    std::map<std::int64_t, std::int64_t> recentPacketDts; // packet pts -> packet dts (stream tb)
    bool observedSeekEnabled = false;
    std::int64_t conversionAvgUs = 4000;
    ReadStats lastStats;
    bool eagainRetryLogged = false;
    media::DamagedDataTolerance tolerance;
    // After a seek the decoder is fed from the first keyframe packet on, so that no picture is
    // decoded from references it never saw. Only for streams whose packets carry keyframe flags;
    // a packet at or after the wanted time ends the wait (it may be the answer, even if damaged).
    bool awaitingKeyframe = false;
    std::int64_t keyframeWaitUntilUs = 0;
    bool streamFlagsKeyframes = false;
    int packetsAwaitingKeyframe = 0;

    // ---- audio decode state ----
    AVCodecContext* audioCtx = nullptr;
    SwrContext* swr = nullptr;
    struct SwrConfig {
        int outRate = 0, outChannels = 0, inRate = 0, inChannels = 0, inFormat = -1;
        std::uint64_t inMask = 0;
    };
    SwrConfig swrConfig;
    std::int64_t audioCursorUs = 0;
    // The demuxer still stands where the last audio read left it (no video read moved it since).
    bool audioPositionValid = false;
    std::vector<std::int16_t> pendingSamples;
    bool audioEofLogged = false;

    // ---- opening and closing (MediaSourceReaderOpen.cpp) ----
    int open(const std::string& utf8Path);
    // Frees the source; reallocates the scratch packet and frame unless the reader is being destroyed.
    void close(bool reallocateScratch);
    void freeVideo();
    int openVideoDecoder();
    int openAudioDecoder();
    std::int64_t probeUnknownDurationUs();
    void probeKeyframeInterval();
    SeekStrategy automaticSeekStrategy() const;
    void prepareKeyframeSeekAids();
    const char* decodeModeName() const;
    std::string shortPath() const;
    AVStream* videoSt() const { return videoStream >= 0 ? formatCtx->streams[videoStream] : nullptr; }
    AVStream* audioSt() const { return audioStream >= 0 ? formatCtx->streams[audioStream] : nullptr; }
    // The stream's time base is usable for rescaling.
    bool videoTimeBaseValid() const;
    std::int64_t videoTsToUs(std::int64_t ts) const;
    std::int64_t videoUsToTs(std::int64_t us) const;
    // Frame time: best-effort timestamp, else presentation, in microseconds (0 when neither).
    std::int64_t frameTimeUs(const AVFrame* f) const;
    media::DamagedDataTolerance::StreamParams toleranceParams() const;
    // Destroys and reopens the video decoder (QSV head seeks, failed rebuilds).
    int rebuildVideoDecoder();

    // ---- decode loop (ReaderDecodeLoop.cpp) ----
    int decodeNextVideoFrameInto(AVFrame* out);
    // Called after every video seek and decoder flush for a read at wantUs: the next packets fed
    // start at a keyframe.
    void awaitKeyframeAfterSeek(std::int64_t wantUs);
    // True when the packet has to be passed over because the decoder waits for a keyframe.
    bool skipWhileAwaitingKeyframe(const AVPacket* p);
    void rememberPacketDts(const AVPacket* p);

    // ---- conversion (ReaderFrameConversion.cpp) ----
    int convertToYuv420(
        AVFrame* src, VideoFrameYuv420& out, std::int64_t ptsUs, int targetW, int targetH, VideoFrameYuv420View* view);
    int ensureSwsContext(int srcW, int srcH, int srcFmt, int dstW, int dstH);
    void freeScalers();

    // ---- single-frame reads (ReaderVideoRead.cpp) ----
    int readVideoFrameAtImpl(std::int64_t wantUs, VideoFrameYuv420& out, int targetW, int targetH,
        std::int64_t budgetUs, const ProgressCallback* onProgress);
    int readVideoFrameAtLocked(std::int64_t wantUs, VideoFrameYuv420& out, int targetW, int targetH,
        std::int64_t budgetUs, const ProgressCallback* onProgress);
    void dropCachedAnswer();

    // ---- batches (ReaderThumbnails.cpp) ----
    std::vector<ThumbnailResponse> readVideoFramesAt(const std::vector<ThumbnailRequest>& requests,
        const ResponseCallback& onResponse, const std::atomic<bool>* cancel, bool releaseFrames);
    std::vector<std::int64_t> keyframeTimestampsUs() const;

    // ---- audio (ReaderAudio.cpp) ----
    int readAudioPcmAt(std::int64_t localUs, std::int32_t frames, AudioPcmS16& out, std::int32_t* status);
    int ensureSwrContext(int inRate, int inChannels, int inFormat, std::uint64_t inMask);
    void setAudioOutputFormat(std::int32_t sampleRate, std::int32_t channels);
    void freeAudio();
};

} // namespace kx
