#pragma once
// Helpers of the thumbnail tests: colour classification of images and a scripted media source cache.
#include "core/media/IMediaSourceCache.h"

#include <QImage>

#include <algorithm>
#include <string>

namespace kx::test::thumbs {

// 'R', 'G', 'B', 'W' or '?' for the pixel at (x, y).
inline char colourAt(const QImage& image, int x, int y)
{
    const QRgb p = image.pixel(x, y);
    const int r = qRed(p), g = qGreen(p), b = qBlue(p);
    if (r > 180 && g > 180 && b > 180) {
        return 'W';
    }
    if (r > 180 && g < 90 && b < 90) {
        return 'R';
    }
    if (r < 90 && g > 180 && b < 90) {
        return 'G';
    }
    if (r < 90 && g < 90 && b > 180) {
        return 'B';
    }
    return '?';
}

// Colours at the centres of the quadrants: top-left, top-right, bottom-left, bottom-right.
inline std::string quadrants(const QImage& image)
{
    const int w = image.width(), h = image.height();
    return { colourAt(image, w / 4, h / 4), colourAt(image, 3 * w / 4, h / 4), colourAt(image, w / 4, 3 * h / 4),
        colourAt(image, 3 * w / 4, 3 * h / 4) };
}

// A cache whose sized video read answers with a prepared frame and result code and remembers
// the request; every other operation fails.
class ScriptedSourceCache : public IMediaSourceCache {
public:
    int rc = 0;
    VideoFrameYuv420 frame;
    std::string lastPath;
    std::int64_t lastWantUs = -1;
    int lastWidth = 0;
    int lastHeight = 0;
    std::int64_t lastBudgetUs = -1;
    int reads = 0;

    int readVideoFrameAt(const std::string& path, std::int64_t wantUs, VideoFrameYuv420& out, int targetWidth,
        int targetHeight, std::int64_t budgetUs) override
    {
        ++reads;
        lastPath = path;
        lastWantUs = wantUs;
        lastWidth = targetWidth;
        lastHeight = targetHeight;
        lastBudgetUs = budgetUs;
        out = frame;
        return rc;
    }
    int readVideoFrameAt(const std::string&, std::int64_t, VideoFrameYuv420&) override { return -1; }
    int readVideoFrameAtInstance(
        const std::string&, std::int64_t, VideoFrameYuv420&, int, int, int, std::int64_t) override
    {
        return -1;
    }
    int readVideoFrameForLane(
        const std::string&, const std::string&, std::int64_t, VideoFrameYuv420&, int, int, std::int64_t) override
    {
        return -1;
    }
    void releaseLane(const std::string&) override { }
    int readVideoFrameAt(
        const std::string&, std::int64_t, VideoFrameYuv420&, int, int, const ProgressCallback&) override
    {
        return -1;
    }
    int readAudioPcmAt(
        const std::string&, std::int64_t, std::int32_t, std::int32_t, std::int32_t, AudioPcmS16&) override
    {
        return -1;
    }
    int readAudioPcmAtInstance(
        const std::string&, std::int64_t, std::int32_t, std::int32_t, std::int32_t, AudioPcmS16&, int) override
    {
        return -1;
    }
    void setSeekStrategyForPath(const std::string&, bool) override { }
    void setScrubKeyframeSnapForPath(const std::string&, bool) override { }
};

// An I420 frame of w x h whose luma rises from left to right and whose chroma is neutral.
inline VideoFrameYuv420 gradientFrame(int w, int h, int transfer = 1)
{
    VideoFrameYuv420 f;
    f.width = w;
    f.height = h;
    f.layout = VideoFrameYuv420::Layout::I420;
    f.colorTrc = transfer;
    f.strideY = w;
    f.strideU = (w + 1) / 2;
    f.strideV = (w + 1) / 2;
    f.y.resize(std::size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            f.y[std::size_t(y) * w + x] = static_cast<std::uint8_t>(16 + (219 * x) / std::max(1, w - 1));
        }
    }
    f.u.assign(std::size_t(f.strideU) * ((h + 1) / 2), 128);
    f.v.assign(std::size_t(f.strideV) * ((h + 1) / 2), 128);
    return f;
}

} // namespace kx::test::thumbs
