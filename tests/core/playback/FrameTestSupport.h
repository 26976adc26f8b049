#pragma once
// Hand-made FFmpeg frames for the playback tests.
#include <cstdint>
extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <cstring>
#include <memory>

namespace kx::test {

struct AvFrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using AvFramePtr = std::unique_ptr<AVFrame, AvFrameDeleter>;

// A frame of `format` with every byte of plane 0 set to `luma` and of the other planes to `chroma`.
inline AvFramePtr makeAvFrame(
    AVPixelFormat format, int w, int h, std::uint8_t luma, std::uint8_t chroma, int align = 32)
{
    AvFramePtr f(av_frame_alloc());
    f->format = format;
    f->width = w;
    f->height = h;
    if (av_frame_get_buffer(f.get(), align) < 0)
        return nullptr;
    for (int p = 0; p < 4 && f->data[p]; ++p) {
        const int rows = p == 0 || p == 3 ? h : (h + 1) / 2;
        std::memset(f->data[p], p == 0 || p == 3 ? luma : chroma, static_cast<std::size_t>(f->linesize[p]) * rows);
    }
    return f;
}

} // namespace kx::test
