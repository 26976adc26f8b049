#include "core/media/FramePeakLuminance.h"

#include <algorithm>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/mastering_display_metadata.h>
}

namespace kx {

float framePeakLuminanceNits(const AVFrame* frame)
{
    if (!frame)
        return 0.0f;
    if (const AVFrameSideData* sd = av_frame_get_side_data(frame, AV_FRAME_DATA_CONTENT_LIGHT_LEVEL);
        sd && sd->data && sd->size >= sizeof(AVContentLightMetadata)) {
        const auto* cll = reinterpret_cast<const AVContentLightMetadata*>(sd->data);
        if (cll->MaxCLL >= 100)
            return static_cast<float>(std::min(cll->MaxCLL, 10000u));
    }
    if (const AVFrameSideData* sd = av_frame_get_side_data(frame, AV_FRAME_DATA_MASTERING_DISPLAY_METADATA);
        sd && sd->data && sd->size >= sizeof(AVMasteringDisplayMetadata)) {
        const auto* md = reinterpret_cast<const AVMasteringDisplayMetadata*>(sd->data);
        if (md->has_luminance && md->max_luminance.den != 0) {
            const double nits = av_q2d(md->max_luminance);
            if (nits >= 100.0)
                return static_cast<float>(std::min(nits, 10000.0));
            return 0.0f;
        }
    }
    return 0.0f;
}

} // namespace kx
