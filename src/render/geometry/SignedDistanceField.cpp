#include "render/geometry/SignedDistanceField.h"

#include <cmath>
#include <cstddef>

namespace kx {

namespace {

constexpr std::int32_t kUnreached = 16384;

struct Offset {
    std::int32_t dx;
    std::int32_t dy;
    std::int64_t distSq() const { return std::int64_t(dx) * dx + std::int64_t(dy) * dy; }
};

class OffsetGrid {
public:
    OffsetGrid(int w, int h)
        : m_w(w)
        , m_h(h)
        , m_cells(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), Offset { kUnreached, kUnreached })
    {
    }
    Offset& at(int x, int y) { return m_cells[static_cast<std::size_t>(y) * m_w + x]; }
    Offset get(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= m_w || y >= m_h)
            return { kUnreached, kUnreached };
        return m_cells[static_cast<std::size_t>(y) * m_w + x];
    }
    void compare(Offset& p, int x, int y, int ox, int oy) const
    {
        Offset other = get(x + ox, y + oy);
        other.dx += ox;
        other.dy += oy;
        if (other.distSq() < p.distSq())
            p = other;
    }
    void propagate()
    {
        for (int y = 0; y < m_h; ++y) {
            for (int x = 0; x < m_w; ++x) {
                Offset p = at(x, y);
                compare(p, x, y, -1, 0);
                compare(p, x, y, 0, -1);
                compare(p, x, y, -1, -1);
                compare(p, x, y, 1, -1);
                at(x, y) = p;
            }
            for (int x = m_w - 1; x >= 0; --x) {
                Offset p = at(x, y);
                compare(p, x, y, 1, 0);
                at(x, y) = p;
            }
        }
        for (int y = m_h - 1; y >= 0; --y) {
            for (int x = m_w - 1; x >= 0; --x) {
                Offset p = at(x, y);
                compare(p, x, y, 1, 0);
                compare(p, x, y, 0, 1);
                compare(p, x, y, -1, 1);
                compare(p, x, y, 1, 1);
                at(x, y) = p;
            }
            for (int x = 0; x < m_w; ++x) {
                Offset p = at(x, y);
                compare(p, x, y, -1, 0);
                at(x, y) = p;
            }
        }
    }

private:
    int m_w;
    int m_h;
    std::vector<Offset> m_cells;
};

} // namespace

std::vector<float> computeSignedDistanceField(const std::uint8_t* grid, int width, int height)
{
    if (width <= 0 || height <= 0 || !grid)
        return {};
    // toInside: offset to the nearest inside cell; toOutside: to the nearest outside cell.
    OffsetGrid toInside(width, height);
    OffsetGrid toOutside(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool inside = grid[static_cast<std::size_t>(y) * width + x] >= 128;
            (inside ? toInside : toOutside).at(x, y) = { 0, 0 };
        }
    }
    toInside.propagate();
    toOutside.propagate();
    std::vector<float> out(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float dIn = static_cast<float>(std::sqrt(static_cast<double>(toInside.at(x, y).distSq())));
            const float dOut = static_cast<float>(std::sqrt(static_cast<double>(toOutside.at(x, y).distSq())));
            out[static_cast<std::size_t>(y) * width + x] = dIn - dOut;
        }
    }
    return out;
}

} // namespace kx
