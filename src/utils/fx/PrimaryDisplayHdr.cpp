#include "utils/fx/PrimaryDisplayHdr.h"

#include <spdlog/spdlog.h>

#include <mutex>

namespace kx {

bool isPrimaryDisplayHdrCapable()
{
    // Neither the windowing toolkit nor the X11/Wayland stacks used here report an output's
    // colour space, so HDR output cannot be confirmed; callers then treat the display as SDR.
    static std::once_flag logged;
    std::call_once(logged, [] {
        SPDLOG_INFO("isPrimaryDisplayHdrCapable: no display colour-space query on this platform; reporting false");
    });
    return false;
}

} // namespace kx
