#include "core/thumbnails/SwsColor.h"

extern "C" {
#include <libswscale/swscale.h>
}
#include <spdlog/spdlog.h>

namespace kx {

void configureSwsColor(SwsContext* sws, int colorSpace, int colorRange)
{
    if (!sws) {
        return;
    }
    const int* coefficients = sws_getCoefficients(colorSpace == kColorSpaceBt2020Ncl ? SWS_CS_BT2020 : SWS_CS_ITU709);
    const int srcRange = colorRange == kColorRangeFull ? 1 : 0;
    const int rc = sws_setColorspaceDetails(sws, coefficients, srcRange, coefficients, 1, 0, 1 << 16, 1 << 16);
    if (rc < 0) {
        SPDLOG_WARN("ThumbnailAtlasBuilder: sws_setColorspaceDetails rc={} (non-fatal; thumbnails may differ from "
                    "preview)",
            rc);
    }
}

void configureSwsColor(SwsContext* sws, const VideoFrameYuv420& frame)
{
    configureSwsColor(sws, frame.colorPrimaries, frame.colorRange);
}

} // namespace kx
