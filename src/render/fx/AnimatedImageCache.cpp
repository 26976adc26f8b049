#include "render/fx/AnimatedImageCache.h"

#include <glad/gl.h>

#include <QImageReader>
#include <QString>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

namespace kx {

namespace {

std::string toUtf8(const std::wstring& path)
{
    return QString::fromStdWString(path).toStdString();
}

} // namespace

AnimatedImageCache::~AnimatedImageCache()
{
    releaseTextures();
}

const AnimatedImageCache::Entry& AnimatedImageCache::entryFor(const std::wstring& path)
{
    const std::string key = toUtf8(path);
    if (const auto it = m_entries.find(key); it != m_entries.end())
        return it->second;
    Entry entry;
    QImageReader reader(QString::fromStdWString(path));
    reader.setAutoTransform(true);
    if (!reader.canRead()) {
        spdlog::warn("animatedImageCache: cannot read '{}'", key);
    } else {
        std::int64_t endUs = 0;
        while (reader.canRead()) {
            QImage image = reader.read();
            if (image.isNull())
                break;
            int delayMs = reader.nextImageDelay();
            if (delayMs <= 0)
                delayMs = 100;
            entry.frames.push_back(image.convertToFormat(QImage::Format_RGBA8888_Premultiplied));
            endUs += static_cast<std::int64_t>(delayMs) * 1000;
            entry.frameEndUs.push_back(endUs);
        }
        entry.durationUs = entry.frames.size() >= 2 ? endUs : 0;
        if (entry.frames.empty())
            spdlog::warn("animatedImageCache: decoded 0 frames from '{}'", key);
    }
    return m_entries.emplace(key, std::move(entry)).first->second;
}

int AnimatedImageCache::frameIndexFor(const Entry& entry, std::int64_t timeUs, bool loop)
{
    if (entry.durationUs <= 0)
        return 0;
    const int last = static_cast<int>(entry.frameEndUs.size()) - 1;
    std::int64_t t = std::max<std::int64_t>(timeUs, 0);
    if (loop)
        t %= entry.durationUs;
    else if (t >= entry.durationUs)
        return last;
    const auto it = std::upper_bound(entry.frameEndUs.begin(), entry.frameEndUs.end(), t);
    if (it == entry.frameEndUs.end())
        return last;
    return static_cast<int>(it - entry.frameEndUs.begin());
}

int AnimatedImageCache::frameIndexAt(const std::wstring& path, std::int64_t timeUs, bool loop)
{
    const Entry& entry = entryFor(path);
    if (entry.frames.empty())
        return -1;
    return frameIndexFor(entry, timeUs, loop);
}

QImage AnimatedImageCache::frameAt(const std::wstring& path, std::int64_t timeUs, bool loop)
{
    const Entry& entry = entryFor(path);
    if (entry.frames.empty())
        return {};
    return entry.frames[static_cast<std::size_t>(frameIndexFor(entry, timeUs, loop))];
}

std::int64_t AnimatedImageCache::durationUs(const std::wstring& path)
{
    return entryFor(path).durationUs;
}

std::uint32_t AnimatedImageCache::textureFor(
    const std::string& path, float progress, std::int32_t& width, std::int32_t& height)
{
    const std::wstring wide = QString::fromStdString(path).toStdWString();
    const std::int64_t d = durationUs(wide);
    std::int64_t t = 0;
    if (d > 0) {
        const double p = std::clamp(std::isnan(progress) ? 0.0 : static_cast<double>(progress), 0.0, 1.0);
        t = std::llround(p * static_cast<double>(d));
    }
    const int index = frameIndexAt(wide, t, true);
    if (index < 0)
        return 0;
    Textures& tex = m_textures[path];
    if (tex.names.size() < static_cast<std::size_t>(index) + 1)
        tex.names.resize(static_cast<std::size_t>(index) + 1, 0u);
    if (const std::uint32_t name = tex.names[static_cast<std::size_t>(index)]; name != 0) {
        width = tex.width;
        height = tex.height;
        return name;
    }
    const QImage image = frameAt(wide, t, true);
    if (image.isNull())
        return 0;
    GLuint name = 0;
    glGenTextures(1, &name);
    if (name == 0)
        return 0;
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Rows of a QImage may be padded; tell GL the real stride.
    GLint previousAlign = 4, previousRowLength = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &previousAlign);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &previousRowLength);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(image.bytesPerLine() / 4));
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width(), image.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
        image.constBits());
    glPixelStorei(GL_UNPACK_ROW_LENGTH, previousRowLength);
    glPixelStorei(GL_UNPACK_ALIGNMENT, previousAlign);
    glBindTexture(GL_TEXTURE_2D, 0);
    tex.names[static_cast<std::size_t>(index)] = name;
    tex.width = image.width();
    tex.height = image.height();
    width = tex.width;
    height = tex.height;
    return name;
}

void AnimatedImageCache::releaseTextures()
{
    for (auto& [path, tex] : m_textures) {
        for (std::uint32_t name : tex.names) {
            if (name != 0) {
                const GLuint n = name;
                glDeleteTextures(1, &n);
            }
        }
    }
    m_textures.clear();
}

std::size_t AnimatedImageCache::textureSlotCount(const std::string& path) const
{
    const auto it = m_textures.find(path);
    return it == m_textures.end() ? 0 : it->second.names.size();
}

} // namespace kx
