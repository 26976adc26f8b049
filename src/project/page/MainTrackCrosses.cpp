// Keeps the crosses of the main track within what their two neighbouring slices allow.
#include "project/catalog/TransitionCatalog.h"
#include "project/model/PageState.h"

#include <spdlog/spdlog.h>

namespace kx {

bool PageState::fitMainTrackCrosses()
{
    VideoTrack* main = mainTrack();
    if (main == nullptr) {
        return false;
    }
    auto& items = main->items;
    bool changed = false;
    for (std::size_t i = 1; i < items.size(); ++i) {
        TransitionModel& t = items[i].transition;
        if (t.isNone()) {
            continue;
        }
        const std::int64_t fitted
            = fitCrossInterval(toInt(t.type), t.intervalUs, items[i - 1].displayDurationUs, items[i].displayDurationUs);
        if (fitted == t.intervalUs) {
            continue;
        }
        if (fitted <= 0) {
            SPDLOG_TRACE("Transition revalidate: slice {} cap below min; zeroed", items[i].uuid);
            t.type = TransitionType::None;
            t.intervalUs = 0;
            t.scriptUUID.clear();
        } else {
            SPDLOG_TRACE("Transition revalidate: slice {} interval {}us > cap {}us; clamped (type kept)", items[i].uuid,
                t.intervalUs, fitted);
            t.intervalUs = fitted;
        }
        changed = true;
    }
    return changed;
}

} // namespace kx
