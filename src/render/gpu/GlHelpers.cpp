#include "render/gpu/GlHelpers.h"

#include "core/media/VideoFrameYuv420.h"
#include "render/gpu/PathText.h"

#include <glad/gl.h>

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <vector>

namespace kx {

namespace {
constexpr std::int32_t kMaxTextureEdge = 8192;

bool pathExists(const std::filesystem::path& p)
{
    std::error_code ec;
    return std::filesystem::exists(p, ec);
}
} // namespace

void clampToMaxTextureEdge(std::int32_t& width, std::int32_t& height)
{
    const std::int32_t m = std::max(width, height);
    if (m <= kMaxTextureEdge)
        return;
    const double s = static_cast<double>(kMaxTextureEdge) / m;
    width = std::max(1, static_cast<std::int32_t>(width * s));
    height = std::max(1, static_cast<std::int32_t>(height * s));
}

bool ensureScratchTarget(std::uint32_t* framebuffers, std::uint32_t* textures, std::int32_t& width,
    std::int32_t& height, std::int32_t& requestedWidth, std::int32_t& requestedHeight, int n)
{
    if (requestedWidth < 1 || requestedHeight < 1)
        return false;
    clampToMaxTextureEdge(requestedWidth, requestedHeight);
    const bool allCreated = std::all_of(framebuffers, framebuffers + n, [](std::uint32_t f) { return f != 0; });
    if (width >= requestedWidth && height >= requestedHeight && allCreated)
        return true;
    const std::int32_t newWidth = std::max(width, requestedWidth);
    const std::int32_t newHeight = std::max(height, requestedHeight);
    for (int i = 0; i < n; ++i) {
        if (textures[i] == 0)
            glGenTextures(1, &textures[i]);
        glBindTexture(GL_TEXTURE_2D, textures[i]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, newWidth, newHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        if (framebuffers[i] == 0)
            glGenFramebuffers(1, &framebuffers[i]);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[i]);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[i], 0);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            return false;
    }
    width = newWidth;
    height = newHeight;
    return true;
}

void allocR8Texture(std::uint32_t& texture, std::int32_t width, std::int32_t height)
{
    if (texture != 0)
        glDeleteTextures(1, &texture);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

void uploadYuv420Planes(std::uint32_t textureY, std::uint32_t textureU, std::uint32_t textureV,
    const VideoFrameYuv420View& frame, std::uint32_t firstUnit)
{
    const std::uint32_t textures[3] = { textureY, textureU, textureV };
    const std::uint8_t* data[3] = { frame.y, frame.u, frame.v };
    const std::int32_t strides[3] = { frame.strideY, frame.strideU, frame.strideV };
    for (int k = 0; k < 3; ++k) {
        const int w = k == 0 ? frame.width : frame.width / 2;
        const int h = k == 0 ? frame.height : frame.height / 2;
        glActiveTexture(GL_TEXTURE0 + firstUnit + k);
        glBindTexture(GL_TEXTURE_2D, textures[k]);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, strides[k]);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RED, GL_UNSIGNED_BYTE, data[k]);
    }
}

bool isQuarterTurn(float angleDegrees)
{
    const float r = std::fmod(std::fabs(angleDegrees), 180.0f);
    return r > 45.0f && r < 135.0f;
}

std::string findFiltersBundleDirFrom(const std::string& applicationDir)
{
    const std::filesystem::path appDir = gpu::utf8ToPath(applicationDir);
    std::error_code ec;
    const std::filesystem::path beside = std::filesystem::absolute(appDir / "filters", ec);
    if (!ec && pathExists(beside))
        return gpu::pathToUtf8(beside);
    std::filesystem::path current = appDir;
    for (int i = 0; i < 4; ++i) {
        const std::filesystem::path candidate = current / "resources" / "filters";
        if (pathExists(candidate))
            return gpu::pathToUtf8(candidate);
        if (!current.has_parent_path() || current.parent_path() == current)
            break;
        current = current.parent_path();
    }
    return {};
}

std::string findFiltersBundleDir()
{
    if (!QCoreApplication::instance())
        return {};
    return findFiltersBundleDirFrom(QCoreApplication::applicationDirPath().toStdString());
}

void restoreFramebufferBinding(const std::uint32_t& saved)
{
    glBindFramebuffer(GL_FRAMEBUFFER, saved);
}

FramebufferBindingGuard::FramebufferBindingGuard()
{
    GLint binding = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &binding);
    m_saved = static_cast<std::uint32_t>(binding);
}

FramebufferBindingGuard::~FramebufferBindingGuard()
{
    restoreFramebufferBinding(m_saved);
}

} // namespace kx
