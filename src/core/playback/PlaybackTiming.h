#pragma once

#include <cstdint>

namespace kx::playback {

// Video frames the decoded-frame queue may hold: what fits into 256 MiB (at most 32), but never
// fewer than about 0.4 s of video (8 to 24 frames). `pixFmt` is an AVPixelFormat value (-1 none).
int adaptiveVideoFrameCap(int pixFmt, int width, int height, double fps);

// Decoded size of one frame in bytes for the cap above (0 when the size is unknown).
std::int64_t videoFrameBytes(int pixFmt, int width, int height);

// A frame is shown when it lies within [clock - tolerance, clock + lookahead]: the lookahead is
// half a frame duration, the tolerance the same clamped to [16 ms, 40 ms].
struct SyncWindow {
    std::int64_t displayLookaheadUs = 20833;
    std::int64_t syncToleranceUs = 20833;
};
SyncWindow syncWindowForFps(double fps);

// A stream's frame rate from its average rate, else its real base rate (numerator and
// denominator both positive); 24 when neither gives a positive rate.
double playbackFrameRate(int avgNum, int avgDen, int realNum, int realDen);

} // namespace kx::playback
