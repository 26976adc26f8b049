#pragma once
// Which sources need a proxy, whether the preview should read through proxies right now,
// whether this machine prefers a hardware H.264 encoder, and which photos to decode ahead of a
// transition. Free functions without state.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kx {
struct CompositionFrame;
struct CompositionLayer;
} // namespace kx

namespace kx::proxy {

// Keyframe interval above which a source is hard to seek in (exactly 3 s does not count).
inline constexpr std::int64_t kLongGopUs = 3000000;

// True for sources of 3840 x 2160 or more (either orientation), with a GOP longer than 3 s, or
// coded in "av1", "vp9" or "vp8" (exact, case-sensitive).
bool needsProxy(std::int32_t width, std::int32_t height, std::int64_t gopUs, std::string_view codecName);

// Whether a visual video layer of the frame is at least 4K, or has a GOP longer than 3 s.
bool frameHasAbove4KVideo(const CompositionFrame& frame);
bool frameHasLongGopVideo(const CompositionFrame& frame);
// The names the preview side asks these questions by.
inline bool hasSourceAbove4K(const CompositionFrame& frame)
{
    return frameHasAbove4KVideo(frame);
}
inline bool hasLongGopSource(const CompositionFrame& frame)
{
    return frameHasLongGopVideo(frame);
}

inline bool longGopAutoProxyAllowed(bool proxiesEnabled, bool longGopAutoProxyDisabled)
{
    return proxiesEnabled || !longGopAutoProxyDisabled;
}

inline bool previewWantsProxies(bool userPreference, bool frameNeed)
{
    return userPreference || frameNeed;
}

// True when the probe's preferred encoder chain starts with a hardware encoder.
bool hardwareH264EncoderPreferred();
// The same question asked about a manager's machine (the manager itself is not read).
inline bool preferredEncoderIsHardware(const void* /*manager*/)
{
    return hardwareH264EncoderPreferred();
}
// The same decision for a given chain.
bool chainPrefersHardwareEncoder(const std::vector<std::string>& chain);

// Source paths of the photo layers, each once, in layer order.
std::vector<std::string> photoPathsOfLayers(const std::vector<CompositionLayer>& layers);

// The photos on either side of the frame's active between-slice transition when `timeUs` lies
// within `windowUs` of it; empty otherwise.
std::vector<std::string> photoPathsNearTransition(
    const CompositionFrame& frame, std::int64_t timeUs, std::int64_t windowUs);

// The non-empty strings, each at its first occurrence only.
std::vector<std::string> uniqueNonEmpty(std::vector<std::string> items);

} // namespace kx::proxy
