// Textures baked from SVG text for the magnifier and the mosaic: 512 x 512 shape textures and the
// 1024 x 1024 distance field of the magnifier's stroked border, each cached by the text's hash.
#include "render/geometry/SignedDistanceField.h"
#include "render/gpu/GpuRasterPrimitive.h"
#include "render/gpu/GpuRasterPrimitiveImpl.h"
#include "render/gpu/ShaderBinaryCache.h"
#include "utils/log/WarnOnce.h"

#include <glad/gl.h>
#include <spdlog/spdlog.h>

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace kx {

namespace {

constexpr int kShapeTexSize = 512;
constexpr int kSdfTexSize = 1024;
constexpr double kShapeRasterSize = kSdfTexSize * 1000.0 / 1200.0;
constexpr double kShapeRasterOffset = kSdfTexSize * 100.0 / 1200.0;
constexpr float kSdfNormalizeRangePx = 160.0f;

GLuint uploadTexture(GLint internalFormat, int size, GLenum format, const void* bytes)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    if (texture == 0)
        return 0;
    GLint previousAlign = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &previousAlign);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, size, size, 0, format, GL_UNSIGNED_BYTE, bytes);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, previousAlign);
    return texture;
}

// The SVG rendered antialiased into `target` over transparent; false when the text does not parse.
bool paintSvg(const std::string& svgText, QImage& image, const QRectF& target)
{
    QSvgRenderer renderer(QByteArray::fromRawData(svgText.data(), static_cast<qsizetype>(svgText.size())));
    if (!renderer.isValid())
        return false;
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    renderer.render(&painter, target);
    painter.end();
    return true;
}

GLuint loadShapeTextureFromSvgContent(const std::string& svgText)
{
    QImage image(kShapeTexSize, kShapeTexSize, QImage::Format_RGBA8888);
    if (!paintSvg(svgText, image, QRectF(0, 0, kShapeTexSize, kShapeTexSize))) {
        // A text that does not parse is tried again on every frame; say so once per text.
        if (shouldWarnOnce("svg-shape:" + std::to_string(fnv1a64(svgText))))
            SPDLOG_WARN("GpuRasterPrimitive: failed to parse mosaic mask SVG content ({} bytes)", svgText.size());
        return 0;
    }
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(kShapeTexSize) * kShapeTexSize * 4);
    for (int y = 0; y < kShapeTexSize; ++y)
        std::copy_n(image.constScanLine(y), kShapeTexSize * 4, rows.data() + static_cast<std::size_t>(y) * kShapeTexSize * 4);
    const GLuint texture = uploadTexture(GL_RGBA8, kShapeTexSize, GL_RGBA, rows.data());
    SPDLOG_DEBUG("GpuRasterPrimitive: loaded mosaic mask tex from SVG content -> GL {}", texture);
    return texture;
}

GLuint loadMagnifierSdfTextureFromSvgContent(const std::string& svgText)
{
    QImage image(kSdfTexSize, kSdfTexSize, QImage::Format_RGBA8888);
    if (!paintSvg(svgText, image,
            QRectF(kShapeRasterOffset, kShapeRasterOffset, kShapeRasterSize, kShapeRasterSize))) {
        if (shouldWarnOnce("svg-sdf:" + std::to_string(fnv1a64(svgText))))
            SPDLOG_WARN(
                "GpuRasterPrimitive: failed to parse Magnifier sdf-border SVG content ({} bytes)", svgText.size());
        return 0;
    }
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(kSdfTexSize) * kSdfTexSize);
    std::size_t insideCount = 0;
    for (int y = 0; y < kSdfTexSize; ++y) {
        const std::uint8_t* line = image.constScanLine(y);
        for (int x = 0; x < kSdfTexSize; ++x) {
            const std::uint8_t a = line[x * 4 + 3];
            mask[static_cast<std::size_t>(y) * kSdfTexSize + x] = a;
            if (a >= 128)
                ++insideCount;
        }
    }
    SPDLOG_TRACE("[MAGSDF] loadMagnifierSdfTextureFromSvgContent kSdfTexSize={} kShapeRasterSize={} "
                 "kShapeRasterOffset={} insideCount={}",
        kSdfTexSize, kShapeRasterSize, kShapeRasterOffset, insideCount);
    const std::vector<float> field = computeSignedDistanceField(mask.data(), kSdfTexSize, kSdfTexSize);
    std::vector<std::uint8_t> bytes(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        const float d = std::clamp(field[i], -kSdfNormalizeRangePx, kSdfNormalizeRangePx);
        bytes[i] = static_cast<std::uint8_t>(std::lround((d / kSdfNormalizeRangePx * 0.5f + 0.5f) * 255.0f));
    }
    const GLuint texture = uploadTexture(GL_R8, kSdfTexSize, GL_RED, bytes.data());
    SPDLOG_DEBUG("GpuRasterPrimitive: baked Magnifier sdf-border tex from SVG content -> GL {}", texture);
    return texture;
}

std::uint32_t resolveCached(std::unordered_map<std::uint64_t, std::uint32_t>& cache, const std::string& svgText,
    GLuint (*bake)(const std::string&))
{
    if (svgText.empty())
        return 0;
    const std::uint64_t key = fnv1a64(svgText);
    if (const auto it = cache.find(key); it != cache.end())
        return it->second;
    const GLuint texture = bake(svgText);
    if (texture != 0)
        cache.emplace(key, texture);
    return texture;
}

} // namespace

std::uint32_t GpuRasterPrimitive::resolveMosaicMaskTexture(const std::string& svgText)
{
    return resolveCached(m_impl->svgMaskTextures, svgText, &loadShapeTextureFromSvgContent);
}

std::uint32_t GpuRasterPrimitive::resolveMagnifierCoverTexture(const std::string& svgText)
{
    return resolveCached(m_impl->svgCoverTextures, svgText, &loadShapeTextureFromSvgContent);
}

std::uint32_t GpuRasterPrimitive::resolveMagnifierSdfTexture(const std::string& svgText)
{
    return resolveCached(m_impl->svgSdfTextures, svgText, &loadMagnifierSdfTextureFromSvgContent);
}

} // namespace kx
