// LUT texture cache and loaders: text tables resampled into the 512 x 512 tile layout, LUT
// images uploaded as they are.
#include "render/filter/FilterLut.h"

#include "render/gpu/PathText.h"

#include <glad/gl.h>
#include <spdlog/spdlog.h>

#include <QImage>
#include <QImageReader>
#include <QString>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <fstream>

namespace kx {

namespace {

constexpr int kLevels = 64;

std::uint8_t toByte(float v)
{
    return static_cast<std::uint8_t>(std::floor(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f));
}

// Texture with the LUT parameters (linear, clamped), uploaded from RGBA rows; 0 when GL gives no name.
std::uint32_t uploadLutTexture(const std::uint8_t* rgba, int width, int height)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    if (texture == 0)
        return 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

} // namespace

FilterLut::~FilterLut()
{
    clear();
}

std::uint32_t FilterLut::textureFor(std::int64_t filterId, const std::string& path)
{
    if (filterId != 0) {
        if (const auto it = m_byId.find(filterId); it != m_byId.end())
            return it->second;
        return m_byId[filterId] = loadLutFile(path);
    }
    if (const auto it = m_byPath.find(path); it != m_byPath.end())
        return it->second;
    return m_byPath[path] = loadLutFile(path);
}

std::string FilterLut::extensionOf(const std::string& path)
{
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos)
        return {};
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

std::uint32_t FilterLut::loadLutFile(const std::string& path)
{
    const std::string ext = extensionOf(path);
    if (ext == "cube")
        return loadCube(path);
    if (ext == "3dl")
        return load3DL(path);
    return loadHaldPng(path);
}

std::uint32_t FilterLut::loadCube(const std::string& path)
{
    std::ifstream in(gpu::utf8ToPath(path), std::ios::binary);
    if (!in) {
        SPDLOG_WARN("FilterLut: cannot open .cube [{}]", path);
        return 0;
    }
    const auto table = parseCube(in, path);
    return table ? buildHaldTexture(*table) : 0;
}

std::uint32_t FilterLut::load3DL(const std::string& path)
{
    std::ifstream in(gpu::utf8ToPath(path), std::ios::binary);
    if (!in) {
        SPDLOG_WARN("FilterLut: cannot open .3dl [{}]", path);
        return 0;
    }
    const auto table = parse3dl(in, path);
    return table ? buildHaldTexture(*table) : 0;
}

std::uint32_t FilterLut::loadHaldPng(const std::string& path)
{
    QImageReader reader(QString::fromStdString(path));
    QImage image = reader.read();
    if (image.isNull()) {
        SPDLOG_WARN("FilterLut: failed to load PNG [{}]", path);
        return 0;
    }
    if (image.width() != image.height()) {
        SPDLOG_WARN("FilterLut: PNG is not square ({}x{}) [{}]", image.width(), image.height(), path);
        return 0;
    }
    image = image.convertToFormat(QImage::Format_RGBA8888);
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(image.width()) * image.height() * 4);
    for (int y = 0; y < image.height(); ++y)
        std::copy_n(image.constScanLine(y), static_cast<std::size_t>(image.width()) * 4,
            rows.begin() + static_cast<std::ptrdiff_t>(y) * image.width() * 4);
    const std::uint32_t texture = uploadLutTexture(rows.data(), image.width(), image.height());
    if (texture == 0) {
        SPDLOG_ERROR("FilterLut: glGenTextures failed for [{}]", path);
        return 0;
    }
    SPDLOG_DEBUG("FilterLut: loaded {}x{} HALD PNG tex={} [{}]", image.width(), image.width(), texture, path);
    return texture;
}

std::vector<std::uint8_t> FilterLut::buildHaldImage(const LutTable& table)
{
    std::vector<std::uint8_t> image(static_cast<std::size_t>(kTextureSize) * kTextureSize * 4, 255);
    const int n = table.size;
    if (n < 2 || table.values.size() < 3ull * n * n * n)
        return image;
    const auto entry
        = [&](int r, int g, int b) { return &table.values[3 * ((static_cast<std::size_t>(b) * n + g) * n + r)]; };
    // Per level 0..63: lower index, upper index and weight of the upper one along one axis.
    struct Axis {
        int i0, i1;
        float f;
    };
    std::array<Axis, kLevels> axis {};
    for (int l = 0; l < kLevels; ++l) {
        const float x
            = std::clamp(static_cast<float>(l) / 63.f * static_cast<float>(n - 1), 0.f, static_cast<float>(n - 1));
        const int i0 = static_cast<int>(x);
        axis[l] = { i0, std::min(i0 + 1, n - 1), x - static_cast<float>(i0) };
    }
    for (int b = 0; b < kLevels; ++b)
        for (int g = 0; g < kLevels; ++g)
            for (int r = 0; r < kLevels; ++r) {
                float out[3];
                if (n == kLevels) {
                    std::copy_n(entry(r, g, b), 3, out);
                } else {
                    const Axis& ar = axis[r];
                    const Axis& ag = axis[g];
                    const Axis& ab = axis[b];
                    for (int c = 0; c < 3; ++c) {
                        const auto lerp = [](float a, float z, float t) { return a + (z - a) * t; };
                        const float c00 = lerp(entry(ar.i0, ag.i0, ab.i0)[c], entry(ar.i1, ag.i0, ab.i0)[c], ar.f);
                        const float c10 = lerp(entry(ar.i0, ag.i1, ab.i0)[c], entry(ar.i1, ag.i1, ab.i0)[c], ar.f);
                        const float c01 = lerp(entry(ar.i0, ag.i0, ab.i1)[c], entry(ar.i1, ag.i0, ab.i1)[c], ar.f);
                        const float c11 = lerp(entry(ar.i0, ag.i1, ab.i1)[c], entry(ar.i1, ag.i1, ab.i1)[c], ar.f);
                        out[c] = lerp(lerp(c00, c10, ag.f), lerp(c01, c11, ag.f), ab.f);
                    }
                }
                const std::size_t x = static_cast<std::size_t>(b % 8) * kLevels + r;
                const std::size_t y = static_cast<std::size_t>(b / 8) * kLevels + g;
                std::uint8_t* px = &image[(y * kTextureSize + x) * 4];
                px[0] = toByte(out[0]);
                px[1] = toByte(out[1]);
                px[2] = toByte(out[2]);
            }
    return image;
}

std::uint32_t FilterLut::buildHaldTexture(const LutTable& table)
{
    const std::vector<std::uint8_t> image = buildHaldImage(table);
    const std::uint32_t texture = uploadLutTexture(image.data(), kTextureSize, kTextureSize);
    if (texture == 0) {
        SPDLOG_ERROR("FilterLut: glGenTextures failed (buildHaldTexture)");
        return 0;
    }
    SPDLOG_DEBUG("FilterLut: built HALD {}×{} from {}³ LUT tex={}", kTextureSize, kTextureSize, table.size, texture);
    return texture;
}

void FilterLut::clear()
{
    for (auto& [id, texture] : m_byId)
        if (texture != 0)
            glDeleteTextures(1, &texture);
    for (auto& [path, texture] : m_byPath)
        if (texture != 0)
            glDeleteTextures(1, &texture);
    m_byId.clear();
    m_byPath.clear();
}

} // namespace kx
