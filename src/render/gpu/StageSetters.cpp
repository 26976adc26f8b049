// Staged settings of the per-clip stages (read and reset by the stage draws) and the overlay
// image texture cache.
#include "render/gpu/GpuRasterPrimitive.h"
#include "render/gpu/GpuRasterPrimitiveImpl.h"
#include "render/gpu/PathText.h"
#include "utils/log/WarnOnce.h"

#include <glad/gl.h>
#include <spdlog/spdlog.h>

#include <QImage>
#include <QImageReader>
#include <QString>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <system_error>

namespace kx {

void GpuRasterPrimitive::setChromaKeyParams(float red, float green, float blue, float intensity, float spill)
{
    m_impl->chromaKey = { red, green, blue, intensity, spill };
}

void GpuRasterPrimitive::setFilterParams(
    std::int64_t filterId, float lutIntensity, const float* adjustments12, const float* hsl24)
{
    FilterParams& f = m_impl->filter;
    f.filterId = filterId;
    f.lutIntensity = lutIntensity;
    f.adjustments = {};
    f.hsl = {};
    if (adjustments12)
        std::copy_n(adjustments12, f.adjustments.size(), f.adjustments.begin());
    if (hsl24)
        std::copy_n(hsl24, f.hsl.size(), f.hsl.begin());
}

void GpuRasterPrimitive::setCutoutMatte(const VideoFrameYuv420* matte, float feather, float expand)
{
    m_impl->cutoutMatte = matte;
    m_impl->cutoutFeather = feather;
    m_impl->cutoutExpand = expand;
}

void GpuRasterPrimitive::setCutoutStroke(
    int style, float size, float distance, float red, float green, float blue, float alpha)
{
    m_impl->cutoutStroke = { style, size, distance, { red, green, blue, alpha } };
}

void GpuRasterPrimitive::setNextAlphaFrame(const VideoFrameYuv420* alphaFrame)
{
    m_impl->pendingAlphaFrame = alphaFrame;
}

namespace {

// "<path>|<size>|<last-write ticks>", links followed; failed queries give the extreme values.
std::string overlayImageKey(const std::string& path)
{
    const std::filesystem::path p = gpu::utf8ToPath(path);
    std::error_code ec;
    std::uintmax_t size = std::filesystem::file_size(p, ec);
    if (ec)
        size = std::numeric_limits<std::uintmax_t>::max();
    std::int64_t ticks = std::numeric_limits<std::int64_t>::min();
    const auto time = std::filesystem::last_write_time(p, ec);
    if (!ec)
        ticks = static_cast<std::int64_t>(time.time_since_epoch().count());
    return path + "|" + std::to_string(static_cast<std::uint64_t>(size)) + "|" + std::to_string(ticks);
}

} // namespace

std::uint32_t GpuRasterPrimitive::resolveOverlayImageTexture(const std::string& path)
{
    if (path.empty())
        return 0;
    const std::string key = overlayImageKey(path);
    auto& cache = m_impl->overlayImageTextures;
    if (const auto it = cache.find(key); it != cache.end())
        return it->second;

    QImageReader reader(QString::fromStdString(path));
    QImage image = reader.read();
    if (image.isNull()) {
        // Missing decorations are retried every frame; the warning is given once per path.
        if (shouldWarnOnce("overlay-image:" + path))
            SPDLOG_WARN("GpuRasterPrimitive: mockup decoration '{}' failed to load", path);
        return 0;
    }
    image = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull() || image.width() < 1 || image.height() < 1 || !image.constBits())
        return 0;

    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // Scan lines of a 32-bit QImage are whole pixels apart, so the row length covers any padding.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(image.bytesPerLine() / 4));
    glTexImage2D(
        GL_TEXTURE_2D, 0, GL_RGBA8, image.width(), image.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, image.constBits());
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glGenerateMipmap(GL_TEXTURE_2D);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    cache.emplace(key, texture);
    return texture;
}

} // namespace kx
