#include "core/cache/IRenderCacheManager.h"

namespace kx {

const char* renderCacheActionName(RenderCacheAction action)
{
    switch (action) {
    case RenderCacheAction::Idle:
        return "Idle";
    case RenderCacheAction::Build:
        return "Build";
    case RenderCacheAction::Pause:
        return "Pause";
    case RenderCacheAction::InvalidateAndPause:
        return "InvalidateAndPause";
    }
    return "Unknown";
}

RenderCacheAction decideRenderCacheAction(bool heavy, std::int64_t idleMs, bool playing, bool editing, bool wasEditing)
{
    if (editing && !wasEditing)
        return RenderCacheAction::InvalidateAndPause;
    if (editing || playing)
        return RenderCacheAction::Pause;
    if (heavy && idleMs >= 2000)
        return RenderCacheAction::Build;
    return RenderCacheAction::Idle;
}

} // namespace kx
