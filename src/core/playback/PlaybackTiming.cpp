#include "core/playback/PlaybackTiming.h"

#include <cstdint> // before FFmpeg: its headers need UINT64_C in C++
extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>

namespace kx::playback {

namespace {

constexpr std::int64_t kFrameQueueBudgetBytes = 268435456;
constexpr int kMaxFrameCap = 32;

} // namespace

std::int64_t videoFrameBytes(int pixFmt, int width, int height)
{
    std::int64_t bytes = -1;
    if (pixFmt != AV_PIX_FMT_NONE && width > 0 && height > 0)
        bytes = av_image_get_buffer_size(static_cast<AVPixelFormat>(pixFmt), width, height, 1);
    if (bytes > 0)
        return bytes;
    if (width <= 0 || height <= 0)
        return 0;
    bytes = static_cast<std::int64_t>(width) * height * 3 / 2;
    const AVPixFmtDescriptor* desc
        = pixFmt != AV_PIX_FMT_NONE ? av_pix_fmt_desc_get(static_cast<AVPixelFormat>(pixFmt)) : nullptr;
    const int depth = desc ? desc->comp[0].depth : 8;
    return depth > 8 ? bytes * 2 : bytes;
}

int adaptiveVideoFrameCap(int pixFmt, int width, int height, double fps)
{
    const std::int64_t frameBytes = videoFrameBytes(pixFmt, width, height);
    if (frameBytes <= 0)
        return kMaxFrameCap;
    const int memoryCap = static_cast<int>(std::min<std::int64_t>(kFrameQueueBudgetBytes / frameBytes, kMaxFrameCap));
    const double rate = fps > 0.0 ? fps : 24.0;
    const int timeFloor = std::clamp(static_cast<int>(std::ceil(rate * 40.0 / 100.0)), 8, 24);
    return std::min(std::max(memoryCap, timeFloor), kMaxFrameCap);
}

SyncWindow syncWindowForFps(double fps)
{
    SyncWindow w;
    w.displayLookaheadUs = static_cast<std::int64_t>((1000000.0 / fps) * 0.5);
    w.syncToleranceUs = std::clamp<std::int64_t>(w.displayLookaheadUs, 16000, 40000);
    return w;
}

double playbackFrameRate(int avgNum, int avgDen, int realNum, int realDen)
{
    double fps = 0.0;
    if (avgNum > 0 && avgDen > 0) {
        fps = static_cast<double>(avgNum) / avgDen;
    } else if (realNum > 0 && realDen > 0) {
        fps = static_cast<double>(realNum) / realDen;
    }
    return fps > 0.0 ? fps : 24.0;
}

} // namespace kx::playback
