#include "av/StreamRotation.h"

#include "av/FfmpegCompat.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/display.h>
}

#include <cmath>
#include <cstdlib>

namespace kx::av {

int rotationDegFrom(const char* rotateTag, const int32_t* displayMatrix, size_t matrixBytes)
{
    long v = 0;
    if (rotateTag) {
        v = std::atoi(rotateTag);
    }
    if (v == 0 && displayMatrix && matrixBytes >= 9 * sizeof(int32_t)) {
        // FFmpeg reports the matrix's rotation counter-clockwise.
        const double ccw = av_display_rotation_get(displayMatrix);
        if (std::isfinite(ccw)) {
            v = -std::lround(ccw);
        }
    }
    const long r = ((v % 360) + 360) % 360;
    return (r % 90 == 0) ? static_cast<int>(r) : 0;
}

int streamRotationDeg(const AVStream* stream)
{
    if (!stream) {
        return 0;
    }
    const AVDictionaryEntry* rotate = av_dict_get(stream->metadata, "rotate", nullptr, 0);
    size_t size = 0;
    const uint8_t* matrix = compat::streamDisplayMatrix(stream, &size);
    return rotationDegFrom(rotate ? rotate->value : nullptr, reinterpret_cast<const int32_t*>(matrix), size);
}

} // namespace kx::av
