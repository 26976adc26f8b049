#include "proxy/ProxyPolicy.h"

#include "av/HwEncoderProbe.h"
#include "project/composition/CompositionFrame.h"
#include "project/composition/CompositionLayer.h"

#include <algorithm>
#include <unordered_set>

namespace kx::proxy {

namespace {

bool isAtLeast4K(std::int32_t width, std::int32_t height)
{
    return width > 0 && height > 0 && (std::max(width, height) >= 3840 || std::min(width, height) >= 2160);
}

} // namespace

bool needsProxy(std::int32_t width, std::int32_t height, std::int64_t gopUs, std::string_view codecName)
{
    if (isAtLeast4K(width, height))
        return true;
    if (gopUs > kLongGopUs)
        return true;
    return codecName == "av1" || codecName == "vp9" || codecName == "vp8";
}

bool frameHasAbove4KVideo(const CompositionFrame& frame)
{
    for (const CompositionLayer* layer : CompositionLayer::collectVisualLayers(frame)) {
        if (layer->kind == layer_kind::Video && isAtLeast4K(layer->sourceWidth, layer->sourceHeight))
            return true;
    }
    return false;
}

bool frameHasLongGopVideo(const CompositionFrame& frame)
{
    for (const CompositionLayer* layer : CompositionLayer::collectVisualLayers(frame)) {
        if (layer->kind == layer_kind::Video && layer->gopUs > kLongGopUs)
            return true;
    }
    return false;
}

bool chainPrefersHardwareEncoder(const std::vector<std::string>& chain)
{
    if (chain.empty())
        return false;
    const std::string& first = chain.front();
    return first == "h264_qsv" || first == "h264_mf" || first == "h264_amf" || first == "h264_nvenc";
}

bool hardwareH264EncoderPreferred()
{
    return chainPrefersHardwareEncoder(HwEncoderProbe::instance().results());
}

std::vector<std::string> uniqueNonEmpty(std::vector<std::string> items)
{
    std::vector<std::string> out;
    out.reserve(items.size());
    std::unordered_set<std::string> seen;
    for (std::string& s : items) {
        if (s.empty() || !seen.insert(s).second)
            continue;
        out.push_back(std::move(s));
    }
    return out;
}

std::vector<std::string> photoPathsOfLayers(const std::vector<CompositionLayer>& layers)
{
    std::vector<std::string> paths;
    for (const CompositionLayer& layer : layers) {
        if (layer.kind == layer_kind::Photo && !layer.sourcePath.empty())
            paths.push_back(layer.sourcePath);
    }
    return uniqueNonEmpty(std::move(paths));
}

std::vector<std::string> photoPathsNearTransition(
    const CompositionFrame& frame, std::int64_t timeUs, std::int64_t windowUs)
{
    const TransitionWindow& w = frame.transition;
    if (!w.active || w.placement != transition_placement::Between || w.startUs >= w.endUs)
        return {};
    const std::int64_t margin = std::max<std::int64_t>(windowUs, 0);
    if (timeUs < w.startUs - margin || timeUs > w.endUs + margin)
        return {};
    std::vector<std::string> paths;
    for (const CompositionLayer* layer : CompositionLayer::collectVisualLayers(frame)) {
        if (layer->kind != layer_kind::Photo || layer->sourcePath.empty())
            continue;
        if (layer->uuid == w.outgoingUuid || layer->uuid == w.incomingUuid)
            paths.push_back(layer->sourcePath);
    }
    return uniqueNonEmpty(std::move(paths));
}

} // namespace kx::proxy
