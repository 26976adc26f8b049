#pragma once

#include "av/DecoderHwCandidates.h"
#include "av/decoder/HevcAlphaLayers.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace kx {

// One FFmpeg codec context for one stream, made dependable on hardware decoders: a video stream
// opens on the first hardware mode of its candidate list that works; when the decoder turns the
// hardware pixel format down the user moves it to the next candidate (at most kMaxHwRetries
// reopens per decoder); a failure while decoding moves it to software for good. Two-layer HEVC
// sources with an alpha layer decode as a base+alpha pair into YUVA420P frames.
//
// Used by one thread at a time. After any reopen (retryNextHwCandidate, fallbackToSoftware, a QSV
// rebuild in flushForSeek) the codec context is new and empty: the caller seeks its demuxer back to
// a key frame.
class AVDecoder {
public:
    static constexpr int kMaxHwRetries = 2;
    // Base frames held back waiting for their alpha partner before they go out without alpha.
    static constexpr std::size_t kMaxQueuedBaseFrames = 16;

    // `params` are borrowed: the owner keeps them alive and unchanged for the decoder's life.
    explicit AVDecoder(const AVCodecParameters* params);
    ~AVDecoder();
    AVDecoder(const AVDecoder&) = delete;
    AVDecoder& operator=(const AVDecoder&) = delete;

    // Settings, effective at the next open.
    void setForceSoftware(bool force) { forceSoftware_ = force; }
    void setHwModeOverride(HwModeList modes) { hwModeOverride_ = std::move(modes); }
    void setThreadCount(int threads) { threadCount_ = threads; }

    // 0 or a negative FFmpeg error; on failure no codec context is left.
    int open();
    // Opens one mode; expects no open codec context.
    int openWithMode(HwMode mode);

    int sendPacket(const AVPacket* packet);
    int receiveFrame(AVFrame* frame);
    // Sends `packet` (null drains) and hands every ready frame to `onFrame`; the callback must
    // take its own reference to keep a frame. A negative callback result ends the call.
    int decode(const AVPacket* packet, const std::function<int(AVFrame*)>& onFrame);

    void flush();
    int flushForSeek();
    int retryNextHwCandidate();
    int fallbackToSoftware();

    HwMode mode() const { return mode_; }
    bool hwFormatRejected() const { return hwFormatRejected_; }
    AVCodecContext* context() const { return codecCtx_; }

    // Introspection for the reader's logs and for tests.
    const HwModeList& remainingCandidates() const { return remainingCandidates_; }
    int retryCount() const { return retryCount_; }
    bool hasAlphaLayer() const { return alphaCtx_ != nullptr; }

private:
    static enum AVPixelFormat selectHwFormat(AVCodecContext* ctx, const enum AVPixelFormat* offered);

    void closeCodec();
    void closeAlphaLayer();
    void clearQueuedFrames();
    int openHevcAlphaPair();
    int sendAlphaPair(const AVPacket* packet);
    int receiveAlphaPair(AVFrame* frame);
    const char* codecName() const;

    AVCodecContext* codecCtx_ = nullptr;
    const AVCodecParameters* params_ = nullptr;
    AVBufferRef* hwDeviceRef_ = nullptr;
    HwMode mode_ = HwMode::Software;
    bool forceSoftware_ = false;
    int threadCount_ = 0;
    HwModeList hwModeOverride_;
    HwModeList remainingCandidates_;
    bool hwFormatRejected_ = false;
    int retryCount_ = 0;
    AVCodecContext* alphaCtx_ = nullptr;
    std::vector<std::uint8_t> baseConfig_;
    std::vector<std::uint8_t> alphaConfig_;
    int nalLengthSize_ = 4;
    std::deque<AVFrame*> baseFrames_;
    std::deque<AVFrame*> alphaFrames_;
    bool baseEof_ = false;
    bool alphaEof_ = false;
    bool alphaSendFailureLogged_ = false;
    bool fedSinceOpen_ = false;
};

// The FFmpeg hardware pixel format a mode asks the decoder for (AV_PIX_FMT_NONE for Software).
AVPixelFormat hwPixelFormatFor(HwMode mode);

// The codec's named QSV decoder ("h264_qsv", ...), or null when the codec has no QSV mapping.
const char* qsvDecoderNameFor(AVCodecID codec);

} // namespace kx
