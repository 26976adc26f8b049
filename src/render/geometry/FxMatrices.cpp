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

// Both grids of the transform in one: grid A matters only at inside pixels (its outside pixels
// hold (0, 0) and never change) and grid B only at outside pixels, so each pixel keeps the offset
// of its own class and reads a neighbour of the other class as (0, 0). A one-cell border of
// class kBorderCell is never taken, like a neighbour outside the picture. Squared lengths stay
// below 2^31 (offsets are at most kFar + 1 on each axis).
class Grid {
public:
    static constexpr std::uint8_t kBorderCell = 2;

    Grid(const std::uint8_t* bytes, std::int32_t w, std::int32_t h)
        : m_w(w)
        , m_h(h)
        , m_stride(w + 2)
        , m_cells(static_cast<std::size_t>(w + 2) * static_cast<std::size_t>(h + 2), Offset { kFar, kFar })
        , m_class(m_cells.size(), kBorderCell)
    {
        for (std::int32_t y = 0; y < h; ++y)
            for (std::int32_t x = 0; x < w; ++x)
                m_class[index(x, y)] = bytes[static_cast<std::size_t>(y) * w + x] >= 128 ? 1 : 0;
    }
    Offset at(std::int32_t x, std::int32_t y) const { return m_cells[index(x, y)]; }
    bool inside(std::int32_t x, std::int32_t y) const { return m_class[index(x, y)] == 1; }

    void sweep()
    {
        const std::ptrdiff_t s = m_stride;
        for (std::int32_t y = 0; y < m_h; ++y) {
            const std::size_t row = index(0, y);
            for (std::int32_t x = 0; x < m_w; ++x) {
                const std::size_t i = row + x;
                Best best(m_cells[i]);
                const std::uint8_t c = m_class[i];
                take(best, c, i - 1, -1, 0, false);
                take(best, c, i - s, 0, -1, false);
                take(best, c, i - s - 1, -1, -1, false);
                take(best, c, i - s + 1, 1, -1, true);
                m_cells[i] = best.offset;
            }
            for (std::int32_t x = m_w - 1; x >= 0; --x) {
                const std::size_t i = row + x;
                Best best(m_cells[i]);
                take(best, m_class[i], i + 1, 1, 0, true);
                m_cells[i] = best.offset;
            }
        }
        for (std::int32_t y = m_h - 1; y >= 0; --y) {
            const std::size_t row = index(0, y);
            for (std::int32_t x = m_w - 1; x >= 0; --x) {
                const std::size_t i = row + x;
                Best best(m_cells[i]);
                const std::uint8_t c = m_class[i];
                take(best, c, i + 1, 1, 0, false);
                take(best, c, i + s, 0, 1, false);
                take(best, c, i + s + 1, 1, 1, false);
                take(best, c, i + s - 1, -1, 1, true);
                m_cells[i] = best.offset;
            }
            for (std::int32_t x = 0; x < m_w; ++x) {
                const std::size_t i = row + x;
                Best best(m_cells[i]);
                take(best, m_class[i], i - 1, -1, 0, true);
                m_cells[i] = best.offset;
            }
        }
    }

private:
    // The running best offset of one pixel and its squared length.
    struct Best {
        Offset offset;
        std::int32_t length2;
        explicit Best(Offset o)
            : offset(o)
            , length2(o.dx * o.dx + o.dy * o.dy)
        {
        }
    };

    // Compares with neighbour q; `skipFar` marks the comparisons that skip a neighbour whose dx
    // is still the far value.
    void take(Best& best, std::uint8_t cls, std::size_t q, std::int32_t ox, std::int32_t oy, bool skipFar) const
    {
        // Branch-free: the outcome of these tests is hard to predict along a row.
        const std::uint8_t qc = m_class[q];
        const Offset n = m_cells[q];
        const bool same = qc == cls;
        const std::int32_t cx = ox + (same ? n.dx : 0);
        const std::int32_t cy = oy + (same ? n.dy : 0);
        const std::int32_t l2 = cx * cx + cy * cy;
        const bool usable = qc != kBorderCell && !(skipFar && same && n.dx == kFar);
        const bool better = usable & (l2 < best.length2);
        best.offset.dx = better ? cx : best.offset.dx;
        best.offset.dy = better ? cy : best.offset.dy;
        best.length2 = better ? l2 : best.length2;
    }

    std::size_t index(std::int32_t x, std::int32_t y) const
    {
        return static_cast<std::size_t>(y + 1) * static_cast<std::size_t>(m_stride) + static_cast<std::size_t>(x + 1);
    }

    std::int32_t m_w;
    std::int32_t m_h;
    std::int32_t m_stride;
    std::vector<Offset> m_cells;
    std::vector<std::uint8_t> m_class;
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
    Grid grid(bytes, width, height);
    grid.sweep();
    std::vector<float> out(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            const float d = length(grid.at(x, y));
            out[static_cast<std::size_t>(y) * width + x] = grid.inside(x, y) ? -d : d;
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
