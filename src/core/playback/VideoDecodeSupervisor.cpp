#include "core/playback/VideoDecodeSupervisor.h"

#include <cstdint> // before FFmpeg: its headers need UINT64_C in C++
extern "C" {
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <spdlog/spdlog.h>

namespace kx::playback {

int nv12GreenFrameTest(const AVFrame* frame)
{
    if (!frame || frame->format != AV_PIX_FMT_NV12 || !frame->data[1] || frame->linesize[1] <= 0 || frame->width <= 0)
        return -1;
    const int chromaHeight = (frame->height + 1) / 2;
    if (chromaHeight <= 0)
        return -1;
    const int lineSize = frame->linesize[1];
    for (int i = 1; i <= 5; ++i) {
        const int row = (i * chromaHeight) / 6;
        for (int j = 1; j <= 5; ++j) {
            const int col = ((j * frame->width) / 6) & ~1;
            if (col + 1 >= lineSize)
                continue;
            const std::uint8_t* p = frame->data[1] + static_cast<std::ptrdiff_t>(row) * lineSize + col;
            if (p[0] >= 24 || p[1] >= 24)
                return 0;
        }
    }
    return 1;
}

bool VideoDecodeSupervisor::keepTransferredFrame(const AVFrame* frame, std::int64_t ptsUs)
{
    const int test = nv12GreenFrameTest(frame);
    if (test != 1) {
        greenFrames_ = 0;
        return true;
    }
    SPDLOG_WARN("PlaybackPipeline: NVDEC green-frame artifact (UV all-zero, ptsUs={}); dropping", ptsUs);
    if (++greenFrames_ >= kGreenFrameThreshold) {
        greenFrames_ = 0;
        greenFallbackRequested_ = true;
    }
    return false;
}

VideoDecodeSupervisor::Action VideoDecodeSupervisor::afterDecodeCall(const DecodeCall& call)
{
    if (call.hwFormatRejected)
        return Action::RetryNextHwCandidate;
    if (hwTransferFailed_) {
        hwTransferFailed_ = false;
        if (++transferFailures_ >= kTransferFailureThreshold) {
            SPDLOG_WARN("PlaybackPipeline: {} consecutive hwframe_transfer failures -- falling back to software decode",
                transferFailures_);
            transferFailures_ = 0;
            return Action::FallbackToSoftware;
        }
        return Action::None;
    }
    transferFailures_ = 0;
    if (greenFallbackRequested_) {
        greenFallbackRequested_ = false;
        if (!call.decodingInHardware)
            return Action::None;
        SPDLOG_WARN(
            "PlaybackPipeline: {} consecutive green frames -- falling back to software decode", kGreenFrameThreshold);
        return Action::FallbackToSoftware;
    }
    if (call.result >= 0) {
        hwErrors_ = 0;
        return Action::None;
    }
    if (call.result == AVERROR(EAGAIN) || call.result == AVERROR_EOF)
        return Action::None;
    SPDLOG_DEBUG("PlaybackPipeline: video decode rc={} '{}'", call.result, call.errorText);
    if (!call.decodingInHardware)
        return Action::None;
    if (++hwErrors_ >= kHwErrorThreshold) {
        hwErrors_ = 0;
        SPDLOG_WARN("PlaybackPipeline: {} consecutive HW decode errors (last rc={} '{}') -- falling back to software "
                    "decode",
            kHwErrorThreshold, call.result, call.errorText);
        return Action::FallbackToSoftware;
    }
    return Action::None;
}

} // namespace kx::playback
