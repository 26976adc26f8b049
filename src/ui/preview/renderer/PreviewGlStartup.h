#pragma once

// What the preview renderer decides at OpenGL start-up without touching GL: the capability shown
// to QML, whether the driver renders in software, and the rate limit of plate-pool failure lines.

#include "av/GpuVendor.h"

#include <cstdint>
#include <string_view>

namespace kx {

// The preview's OpenGL capability, classified from GL_VERSION by classifyGlVersion.
using GLCapability = GlSupport;

struct PreviewGlFlags {
    bool hasGlsl420 = true;
    bool glUnsupported = false;
    bool operator==(const PreviewGlFlags&) const = default;
};

// What the view model shows for a capability.
PreviewGlFlags previewGlFlags(GLCapability capability);

// llvmpipe and softpipe (from GL_RENDERER) draw on the processor.
bool isSoftwareGlRenderer(std::string_view glRenderer);

// At most one line every 5 s: the first call logs, later ones once more than 4999 ms passed.
class PlatePoolLogLimiter {
public:
    bool shouldLog(std::int64_t nowMs);

private:
    std::int64_t m_lastMs = 0;
    bool m_set = false;
};

} // namespace kx
