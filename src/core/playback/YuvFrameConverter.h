#pragma once

#include "core/media/VideoFrameYuv420.h"

#include <cstdint>

struct AVFrame;
struct SwsContext;

namespace kx::playback {

// Colour fields a frame falls back to when it leaves its own unspecified.
struct StreamColorDefaults {
    int colorTrc = 2;
    int colorPrimaries = 2;
    int colorRange = 0;
};

// Turns decoded frames into frame records: NV12 frames (what hardware transfers produce for
// 8-bit video) are copied plane by plane with their line sizes; every other format is scaled to
// I420 at the same size through one cached scaler (rebuilt when the source size or format
// changes). Used by one thread at a time.
class YuvFrameConverter {
public:
    YuvFrameConverter() = default;
    ~YuvFrameConverter();
    YuvFrameConverter(const YuvFrameConverter&) = delete;
    YuvFrameConverter& operator=(const YuvFrameConverter&) = delete;

    bool convert(const AVFrame* frame, std::int64_t ptsUs, VideoFrameYuv420& out, const StreamColorDefaults& stream);
    // Frees the scaler and forgets its key.
    void reset();

private:
    bool ensureSwsContext(int srcW, int srcH, int srcFmt, int dstW, int dstH);

    SwsContext* sws_ = nullptr;
    int keySrcW_ = 0;
    int keySrcH_ = 0;
    int keySrcFmt_ = -1;
    int keyDstW_ = 0;
    int keyDstH_ = 0;
};

} // namespace kx::playback
