#pragma once

#include <cstdint>

struct AVFrame;

namespace kx::playback {

// Watches a running video decode and decides when hardware decoding misbehaves: the decoder
// turned the hardware format down (next candidate), 3 consecutive failed copies of hardware frames
// to memory, 6 consecutive green frames (chroma all near zero), or 3 consecutive decode errors
// while decoding in hardware (software fallback). Used by the video-decode thread only.
class VideoDecodeSupervisor {
public:
    static constexpr int kTransferFailureThreshold = 3;
    static constexpr int kHwErrorThreshold = 3;
    static constexpr int kGreenFrameThreshold = 6;

    enum class Action {
        None,
        RetryNextHwCandidate,
        FallbackToSoftware,
    };

    // What the thread knows after one decode call.
    struct DecodeCall {
        bool hwFormatRejected = false;
        bool decodingInHardware = false;
        int result = 0;
        const char* errorText = ""; // FFmpeg's text for `result`, for the log
    };

    // A copy of a hardware frame to memory failed during the call.
    void noteTransferFailure() { hwTransferFailed_ = true; }

    // Green-frame test of a frame copied out of hardware: true to keep the frame, false to drop it
    // (it is green; `ptsUs` is only logged). Frames that are not NV12 with a usable chroma plane are not tested.
    bool keepTransferredFrame(const AVFrame* frame, std::int64_t ptsUs);

    Action afterDecodeCall(const DecodeCall& call);

    int transferFailures() const { return transferFailures_; }
    int hwErrors() const { return hwErrors_; }
    int greenFrames() const { return greenFrames_; }
    bool greenFallbackRequested() const { return greenFallbackRequested_; }

private:
    bool hwTransferFailed_ = false;
    int transferFailures_ = 0;
    int hwErrors_ = 0;
    int greenFrames_ = 0;
    bool greenFallbackRequested_ = false;
};

// The chroma test on an NV12 frame: 1 green, 0 normal, -1 not testable (not NV12, no chroma plane,
// non-positive line size, width or chroma height).
int nv12GreenFrameTest(const AVFrame* frame);

} // namespace kx::playback
