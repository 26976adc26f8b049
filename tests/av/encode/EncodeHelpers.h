#pragma once
// Small helpers for the encoder tests: synthetic frames and an encode-to-file routine.
#include "av/AVAudioEncoder.h"
#include "av/AVMuxer.h"
#include "av/AVVideoEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace kx::test {

// One synthetic I420 frame whose content moves with `index`.
struct I420 {
    int width, height;
    std::vector<std::uint8_t> y, u, v;
    I420(int w, int h, int index)
        : width(w)
        , height(h)
        , y(static_cast<size_t>(w) * h)
        , u(static_cast<size_t>(w / 2) * (h / 2))
        , v(static_cast<size_t>(w / 2) * (h / 2))
    {
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
                y[static_cast<size_t>(r) * w + c] = static_cast<std::uint8_t>(16 + ((c + 2 * r + 4 * index) % 200));
        for (int r = 0; r < h / 2; ++r)
            for (int c = 0; c < w / 2; ++c) {
                u[static_cast<size_t>(r) * (w / 2) + c] = static_cast<std::uint8_t>(64 + (c % 128));
                v[static_cast<size_t>(r) * (w / 2) + c] = static_cast<std::uint8_t>(192 - (r % 128));
            }
    }
};

// A sine of `seconds` as interleaved 16-bit PCM.
inline std::vector<std::int16_t> sinePcm(int sampleRate, int channels, double seconds, double hz = 440.0)
{
    const int frames = static_cast<int>(sampleRate * seconds);
    std::vector<std::int16_t> pcm(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            pcm[static_cast<size_t>(i) * channels + c]
                = static_cast<std::int16_t>(12000 * std::sin(2 * M_PI * hz * i / sampleRate));
    return pcm;
}

// A packet callback that rescales from the encoder's time base to the muxer stream's and writes,
// keeping the first error like the real callers do.
struct MuxWriter {
    AVMuxer* muxer;
    int stream;
    AVRational from;
    int* firstError;
    void operator()(AVPacket* p) const
    {
        if (*firstError < 0)
            return;
        p->stream_index = stream;
        av_packet_rescale_ts(p, from, muxer->streamTimeBase(stream));
        if (const int r = muxer->writePacket(p); r < 0)
            *firstError = r;
    }
};

} // namespace kx::test
