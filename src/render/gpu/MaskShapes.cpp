// Named mask shapes and custom SVG masks: outlines for the preview and distance textures for the
// mask stage.
#include "render/gpu/MaskShapes.h"

#include "render/geometry/FxMatrices.h"
#include "render/gpu/GpuRasterPrimitiveImpl.h"
#include "utils/log/WarnOnce.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>

#include <glad/gl.h>
#include <spdlog/spdlog.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <locale>
#include <mutex>
#include <sstream>
#include <unordered_map>

namespace kx {

namespace {

constexpr std::array<const char*, 21> kShapeNames { "rectangle", "heart", "star", "triangle", "triangle2", "pentagon",
    "octagon", "octagram", "hexagram", "flower", "cloud", "drop", "bookmark", "vase", "arch", "flower2", "star12",
    "burst", "star4", "cookie", "hourglass" };

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
        || c == ':' || c == '.';
}

// The tag text (between '<' and the next '>') of the first element with this name, or npos.
std::size_t findElement(std::string_view svg, std::string_view name, std::string_view& tag)
{
    std::size_t pos = 0;
    while ((pos = svg.find('<', pos)) != std::string_view::npos) {
        const std::size_t start = pos + 1;
        if (svg.substr(start, name.size()) == name
            && (start + name.size() >= svg.size() || !isNameChar(svg[start + name.size()]))) {
            const std::size_t end = svg.find('>', start);
            const std::size_t stop = end == std::string_view::npos ? svg.size() : end;
            tag = svg.substr(start + name.size(), stop - start - name.size());
            return pos;
        }
        pos = start;
    }
    return std::string_view::npos;
}

// Value of a double-quoted attribute of a tag; the name must start a word.
bool findAttribute(std::string_view tag, std::string_view name, bool needSpaceBefore, std::string_view& value)
{
    std::size_t pos = 0;
    while ((pos = tag.find(name, pos)) != std::string_view::npos) {
        const bool boundary = pos == 0 ? !needSpaceBefore
                                       : (needSpaceBefore ? isSpace(tag[pos - 1]) : !isNameChar(tag[pos - 1]));
        const std::size_t after = pos + name.size();
        if (boundary && after + 1 < tag.size() && tag[after] == '=' && tag[after + 1] == '"') {
            const std::size_t vStart = after + 2;
            const std::size_t vEnd = tag.find('"', vStart);
            if (vEnd == std::string_view::npos)
                return false;
            value = tag.substr(vStart, vEnd - vStart);
            return true;
        }
        pos = after;
    }
    return false;
}

// A plain decimal of digits and points (as the outline files write them); false otherwise.
bool parsePlainNumber(std::string_view text, double& out)
{
    if (text.empty())
        return false;
    bool digit = false;
    for (char c : text) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c != '.')
            return false;
    }
    if (!digit)
        return false;
    std::istringstream in { std::string(text) };
    in.imbue(std::locale::classic());
    in >> out;
    return !in.fail() && std::isfinite(out);
}

std::string formatNumber(double v)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << v;
    return out.str();
}

std::string applicationDirUtf8()
{
    return QCoreApplication::applicationDirPath().toUtf8().toStdString();
}

} // namespace

const char* maskShapeName(int type)
{
    if (type < 4 || type > 24)
        return nullptr;
    return kShapeNames[static_cast<std::size_t>(type - 4)];
}

std::string maskOutlineFromSvgText(std::string_view svg)
{
    std::string_view tag;
    if (findElement(svg, "path", tag) != std::string_view::npos) {
        std::string_view d;
        if (findAttribute(tag, "d", true, d) && !d.empty())
            return std::string(d);
    }
    if (findElement(svg, "rect", tag) != std::string_view::npos) {
        std::string_view xs, ys, ws, hs;
        double x = 0, y = 0, w = 0, h = 0;
        if (findAttribute(tag, "x", false, xs) && findAttribute(tag, "y", false, ys)
            && findAttribute(tag, "width", false, ws) && findAttribute(tag, "height", false, hs)
            && parsePlainNumber(xs, x) && parsePlainNumber(ys, y) && parsePlainNumber(ws, w)
            && parsePlainNumber(hs, h) && w > 0 && h > 0) {
            return "M " + formatNumber(x) + "," + formatNumber(y) + " L " + formatNumber(x + w) + "," + formatNumber(y)
                + " L " + formatNumber(x + w) + "," + formatNumber(y + h) + " L " + formatNumber(x) + ","
                + formatNumber(y + h) + " Z";
        }
    }
    return {};
}

std::string maskShapePathDataIn(const std::string& shapesDir, int type)
{
    const char* name = maskShapeName(type);
    if (!name)
        return {};
    const std::string file = shapesDir + "/" + name + ".svg";
    std::ifstream in(std::filesystem::u8path(file), std::ios::binary);
    if (!in) {
        SPDLOG_WARN("maskShapePathData: failed to open {}", file);
        return {};
    }
    std::ostringstream text;
    text << in.rdbuf();
    return maskOutlineFromSvgText(text.str());
}

std::string maskShapePathData(int type)
{
    // Filled and read on the user-interface thread; the mutex covers first use from elsewhere.
    static std::mutex mutex;
    static std::unordered_map<int, std::string> cache;
    {
        std::lock_guard lock(mutex);
        if (auto it = cache.find(type); it != cache.end())
            return it->second;
    }
    if (!maskShapeName(type))
        return {};
    const std::string dir = applicationDirUtf8() + "/mask_shapes";
    const std::string file = dir + "/" + maskShapeName(type) + ".svg";
    std::ifstream probe(std::filesystem::u8path(file), std::ios::binary);
    if (!probe) {
        SPDLOG_WARN("maskShapePathData: failed to open {}", file);
        return {};
    }
    probe.close();
    std::string result = maskShapePathDataIn(dir, type);
    std::lock_guard lock(mutex);
    cache.emplace(type, result);
    return result;
}

namespace gpu {

std::uint64_t fnv1a64(std::string_view bytes)
{
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

std::uint32_t bakeShapeSdfTexture(QSvgRenderer& renderer)
{
    const int n = kMaskShapeTextureSize;
    QImage image(n, n, QImage::Format_RGBA8888);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        renderer.render(&painter, QRectF(0, 0, n, n));
        painter.end();
    }
    const QImage flipped = image.mirrored(false, true);
    // Rows of a QImage are 4-byte aligned; at 512 RGBA pixels they are packed.
    const std::vector<float> distances = alphaDistanceField(flipped.constBits(), n);
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R32F, n, n, 0, GL_RED, GL_FLOAT, distances.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    return tex;
}

std::uint32_t loadShapeTexture(const std::string& shapesDir, const char* name)
{
    if (!name)
        return 0;
    const std::string path = shapesDir + "/" + name + ".svg";
    QSvgRenderer renderer(QString::fromUtf8(path.c_str()));
    if (!renderer.isValid()) {
        // Retried at every draw that needs it; logged once per path.
        if (shouldWarnOnce("mask-shape:" + path))
            SPDLOG_WARN("GpuRasterPrimitive: failed to load mask shape SVG: {}", path);
        return 0;
    }
    const std::uint32_t tex = bakeShapeSdfTexture(renderer);
    SPDLOG_DEBUG("GpuRasterPrimitive: baked mask shape SDF '{}' -> GL {}", name, tex);
    return tex;
}

std::uint32_t resolveMaskShapeTexture(GpuRasterPrimitiveImpl& impl, int type)
{
    if (auto it = impl.maskShapeTextures.find(type); it != impl.maskShapeTextures.end())
        return it->second;
    const std::uint32_t tex = loadShapeTexture(impl.maskShapesDir, maskShapeName(type));
    if (tex != 0)
        impl.maskShapeTextures.emplace(type, tex);
    return tex;
}

std::uint32_t loadMaskShapeSdfFromSvgContent(GpuRasterPrimitiveImpl& impl, const std::string& svgText)
{
    if (svgText.empty())
        return 0;
    const std::uint64_t key = fnv1a64(svgText);
    if (auto it = impl.customMaskTextures.find(key); it != impl.customMaskTextures.end())
        return it->second;
    QSvgRenderer renderer;
    const bool loaded
        = renderer.load(QByteArray(svgText.data(), static_cast<qsizetype>(svgText.size()))) && renderer.isValid();
    if (!loaded) {
        SPDLOG_WARN("GpuRasterPrimitive: failed to parse custom mask SVG content ({} bytes)", svgText.size());
        return 0;
    }
    const std::uint32_t tex = bakeShapeSdfTexture(renderer);
    SPDLOG_DEBUG("GpuRasterPrimitive: baked custom-SVG mask SDF -> GL {}", tex);
    if (tex != 0)
        impl.customMaskTextures.emplace(key, tex);
    return tex;
}

std::uint32_t shapeSdfFallbackTexture(GpuRasterPrimitiveImpl& impl)
{
    if (impl.maskFallbackTexture == 0) {
        GLuint tex = 0;
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        const float one = 1.0f;
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R32F, 1, 1, 0, GL_RED, GL_FLOAT, &one);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        impl.maskFallbackTexture = tex;
    }
    return impl.maskFallbackTexture;
}

} // namespace gpu
} // namespace kx
