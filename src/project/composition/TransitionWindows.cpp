#include "project/composition/TransitionWindows.h"

#include "project/model/PageState.h"

#include <algorithm>
#include <numeric>

namespace kx {

namespace {

bool isMatte(std::int32_t type)
{
    return type == 300 || type == 301;
}

TransitionWindow windowOf(const TransitionModel& t, std::int32_t placement)
{
    TransitionWindow w;
    w.type = toInt(t.type);
    w.placement = placement;
    w.mode = placement == transition_placement::Head ? transition_audio_mode::FadeIn
        : placement == transition_placement::Tail    ? transition_audio_mode::FadeOut
                                                     : transition_audio_mode::Dip;
    if (isMatte(w.type))
        w.matteName = t.scriptUUID;
    return w;
}

bool hasWindow(const TransitionModel& t)
{
    return t.type != TransitionType::None && t.intervalUs > 0;
}

} // namespace

std::vector<TransitionWindow> buildTransitionWindows(const PageState& page)
{
    std::vector<TransitionWindow> windows;
    const VideoTrack* main = page.mainTrack();
    if (!main || main->items.empty())
        return windows;
    const std::vector<VideoSlice>& slices = main->items;
    std::vector<std::size_t> order(slices.size());
    std::iota(order.begin(), order.end(), std::size_t { 0 });
    std::stable_sort(order.begin(), order.end(),
        [&](std::size_t a, std::size_t b) { return slices[a].startTimeUs < slices[b].startTimeUs; });

    const VideoSlice& first = slices[order.front()];
    if (hasWindow(page.headTransition)) {
        TransitionWindow w = windowOf(page.headTransition, transition_placement::Head);
        w.startUs = first.startTimeUs;
        w.endUs = first.startTimeUs + page.headTransition.intervalUs;
        w.incomingUuid = first.uuid;
        windows.push_back(std::move(w));
    }
    for (std::size_t i = 1; i < order.size(); ++i) {
        const VideoSlice& s = slices[order[i]];
        if (!hasWindow(s.transition))
            continue;
        const std::int64_t half = s.transition.intervalUs / 2;
        TransitionWindow w = windowOf(s.transition, transition_placement::Between);
        w.startUs = s.startTimeUs - half;
        w.endUs = s.startTimeUs + half;
        w.outgoingUuid = slices[order[i - 1]].uuid;
        w.incomingUuid = s.uuid;
        windows.push_back(std::move(w));
    }
    if (hasWindow(page.tailTransition)) {
        const std::int64_t end = page.mainTrackEndUs();
        TransitionWindow w = windowOf(page.tailTransition, transition_placement::Tail);
        w.startUs = end - page.tailTransition.intervalUs;
        w.endUs = end;
        w.outgoingUuid = slices[order.back()].uuid;
        windows.push_back(std::move(w));
    }
    return windows;
}

bool findTransitionAt(const std::vector<TransitionWindow>& windows, std::int64_t t, TransitionWindow& out)
{
    for (const TransitionWindow& w : windows) {
        if (!w.contains(t))
            continue;
        out = w;
        const std::int64_t length = w.endUs - w.startUs;
        out.progress = length < 1 ? 0.0 : static_cast<double>(t - w.startUs) / static_cast<double>(length);
        out.active = true;
        return true;
    }
    return false;
}

} // namespace kx
