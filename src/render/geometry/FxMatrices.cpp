#include "render/geometry/FxMatrices.h"

#include <algorithm>
#include <cmath>

namespace kx {

Mat4f fxZoomMatrix(const FxTransformParams& p)
{
    Mat4f m {};
    const float s = p.scale;
    const float k = std::max((s - 1.0f) * 0.5f, 0.0f);
    m[0] = s;
    m[5] = s;
    m[10] = 1.0f;
    m[15] = 1.0f;
    m[12] = (2.0f * p.centerX - 1.0f) * k * -2.0f;
    m[13] = (2.0f * p.centerY - 1.0f) * k * -2.0f;
    return m;
}

Mat4f fxTransformMatrix(const FxTransformParams& p, std::int32_t width, std::int32_t height)
{
    const float theta = -p.rotationTurns * 6.2831855f;
    const float c = std::cos(theta);
    const float n = std::sin(theta);
    const float r = static_cast<float>(height > 0 ? height : 1) / static_cast<float>(width > 0 ? width : 1);
    const float s = p.scale;
    Mat4f m {};
    m[0] = c * s;
    m[1] = s * n / r;
    m[4] = -s * n * r;
    m[5] = c * s;
    m[10] = s;
    m[15] = 1.0f;
    const float px = 2.0f * (p.pivotX - 0.5f);
    const float py = -2.0f * (p.pivotY - 0.5f);
    const float cx = 2.0f * (p.centerX - 0.5f);
    const float cy = -2.0f * (p.centerY - 0.5f);
    m[12] = cx - (px * m[0] + py * m[4]);
    m[13] = cy - (px * m[1] + py * m[5]);
    return m;
}

float maskTransformScale(const Mat3f& t, std::int32_t width, std::int32_t height)
{
    if (width < 1 || height < 1)
        return 1.0f;
    const float det = std::fabs(t[0] * t[4] - t[1] * t[3]);
    return std::sqrt(det / (static_cast<float>(width) * static_cast<float>(height)));
}

namespace {

constexpr std::int32_t kFar = 16384;

struct Offset {
    std::int32_t dx;
    std::int32_t dy;
};

inline std::int64_t len2(Offset o)
{
    return static_cast<std::int64_t>(o.dx) * o.dx + static_cast<std::int64_t>(o.dy) * o.dy;
}

class Grid {
public:
    Grid(std::int32_t w, std::int32_t h)
        : m_w(w)
        , m_h(h)
        , m_cells(static_cast<std::size_t>(w) * static_cast<std::size_t>(h))
    {
    }
    Offset& at(std::int32_t x, std::int32_t y) { return m_cells[static_cast<std::size_t>(y) * m_w + x]; }

    void compare(std::int32_t x, std::int32_t y, std::int32_t ox, std::int32_t oy, bool skipFar)
    {
        const std::int32_t qx = x + ox;
        const std::int32_t qy = y + oy;
        if (qx < 0 || qy < 0 || qx >= m_w || qy >= m_h)
            return;
        const Offset q = at(qx, qy);
        if (skipFar && q.dx == kFar)
            return;
        const Offset cand { q.dx + ox, q.dy + oy };
        Offset& p = at(x, y);
        if (len2(cand) < len2(p))
            p = cand;
    }

    void sweep()
    {
        for (std::int32_t y = 0; y < m_h; ++y) {
            for (std::int32_t x = 0; x < m_w; ++x) {
                compare(x, y, -1, 0, false);
                compare(x, y, 0, -1, false);
                compare(x, y, -1, -1, false);
                compare(x, y, 1, -1, true);
            }
            for (std::int32_t x = m_w - 1; x >= 0; --x)
                compare(x, y, 1, 0, true);
        }
        for (std::int32_t y = m_h - 1; y >= 0; --y) {
            for (std::int32_t x = m_w - 1; x >= 0; --x) {
                compare(x, y, 1, 0, false);
                compare(x, y, 0, 1, false);
                compare(x, y, 1, 1, false);
                compare(x, y, -1, 1, true);
            }
            for (std::int32_t x = 0; x < m_w; ++x)
                compare(x, y, -1, 0, true);
        }
    }

private:
    std::int32_t m_w;
    std::int32_t m_h;
    std::vector<Offset> m_cells;
};

inline float length(Offset o)
{
    const float dx = static_cast<float>(o.dx);
    const float dy = static_cast<float>(o.dy);
    return std::sqrt(dx * dx + dy * dy);
}

} // namespace

std::vector<float> signedDistanceField(const std::uint8_t* bytes, std::int32_t width, std::int32_t height)
{
    if (bytes == nullptr || width <= 0 || height <= 0)
        return {};
    Grid a(width, height); // distance of inside pixels to the nearest outside pixel
    Grid b(width, height); // distance of outside pixels to the nearest inside pixel
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            const bool inside = bytes[static_cast<std::size_t>(y) * width + x] >= 128;
            a.at(x, y) = inside ? Offset { kFar, kFar } : Offset { 0, 0 };
            b.at(x, y) = inside ? Offset { 0, 0 } : Offset { kFar, kFar };
        }
    }
    a.sweep();
    b.sweep();
    std::vector<float> out(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * width + x;
            out[i] = bytes[i] >= 128 ? -length(a.at(x, y)) : length(b.at(x, y));
        }
    }
    return out;
}

std::vector<float> shapeDistanceField(const std::uint8_t* bytes, std::int32_t n)
{
    std::vector<float> field = signedDistanceField(bytes, n, n);
    const float inv = n > 0 ? 1.0f / static_cast<float>(n) : 0.0f;
    for (float& v : field)
        v *= inv;
    return field;
}

std::vector<float> alphaDistanceField(const std::uint8_t* rgba, std::int32_t n)
{
    if (rgba == nullptr || n <= 0)
        return {};
    const std::size_t count = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    std::vector<std::uint8_t> alpha(count);
    for (std::size_t i = 0; i < count; ++i)
        alpha[i] = rgba[i * 4 + 3];
    return shapeDistanceField(alpha.data(), n);
}

} // namespace kx
