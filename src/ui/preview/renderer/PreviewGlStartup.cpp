#include "ui/preview/renderer/PreviewGlStartup.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace kx {

PreviewGlFlags previewGlFlags(GLCapability capability)
{
    return { capability == GLCapability::Ok, capability == GLCapability::Unsupported };
}

bool isSoftwareGlRenderer(std::string_view glRenderer)
{
    std::string lower(glRenderer);
    std::transform(
        lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find("llvmpipe") != std::string::npos || lower.find("softpipe") != std::string::npos;
}

bool PlatePoolLogLimiter::shouldLog(std::int64_t nowMs)
{
    if (m_set && nowMs - m_lastMs <= 4999)
        return false;
    m_set = true;
    m_lastMs = nowMs;
    return true;
}

} // namespace kx
