#include "ui/preview/renderer/LayerClassification.h"

#include "render/compositor/TransitionShaderRegistry.h"

#include <spdlog/spdlog.h>

namespace kx {

namespace {

constexpr std::int32_t kKindVideo = 0;
constexpr std::int32_t kKindPhoto = 1;
constexpr std::int32_t kKindText = 3;
constexpr std::int32_t kNoTransition = 1000;

} // namespace

bool transitionPassOwnsWindow(const TransitionWindow& w)
{
    return w.active && w.placement == transition_placement::Between && w.type != kNoTransition
        && isTransitionShaderRegistered(w.type);
}

void classifyVisualLayers(
    const std::vector<const CompositionLayer*>& visual, const CompositionSnapshot& snapshot, ClassifiedLayers& out)
{
    out.videos.reserve(out.videos.size() + visual.size());
    out.photos.reserve(out.photos.size() + visual.size());
    out.texts.reserve(out.texts.size() + visual.size());

    const TransitionWindow& w = snapshot.transition;
    const bool gate = transitionPassOwnsWindow(w);
    const std::int64_t middle = (w.startUs + w.endUs) / 2;
    const std::string& onScreen = snapshot.timeUs < middle ? w.outgoingUuid : w.incomingUuid;
    const auto isTransitionSide
        = [&w](const CompositionLayer& l) { return l.uuid == w.outgoingUuid || l.uuid == w.incomingUuid; };

    for (const CompositionLayer* l : visual) {
        if (!l) {
            spdlog::warn("[RENDER-VIDEO] null layer pointer in visibleLayers() -- skipping (composition snapshot "
                         "tamper?)");
            continue;
        }
        switch (l->kind) {
        case kKindVideo:
            if (!gate || !isTransitionSide(*l) || l->uuid == onScreen)
                out.videos.push_back(l);
            break;
        case kKindPhoto:
            if (!gate || !isTransitionSide(*l))
                out.photos.push_back(l);
            break;
        case kKindText:
            out.texts.push_back(l);
            break;
        default:
            break;
        }
    }
}

void classifyLayers(const CompositionSnapshot& snapshot, bool snapshotFresh, ClassifiedLayers& out)
{
    if (!snapshotFresh)
        return;
    classifyVisualLayers(CompositionLayer::collectVisualLayers(snapshot), snapshot, out);
}

} // namespace kx
