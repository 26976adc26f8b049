#include "render/compositor/PlatePool.h"

#include <glad/gl.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

namespace kx {
namespace {

int allocPlateGL(PlateSlot& s, int w, int h)
{
    if (w < 1 || h < 1)
        return -1;
    if (w > PlatePool::kMaxEdge || h > PlatePool::kMaxEdge) {
        spdlog::error("PlatePool: refusing {}x{} (> {} edge cap)", w, h, PlatePool::kMaxEdge);
        return -2;
    }
    if (s.texture == 0)
        glGenTextures(1, &s.texture);
    glBindTexture(GL_TEXTURE_2D, s.texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // New storage holds no picture: a key kept from before would hand out undefined pixels.
    s.contentKey = 0;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (s.fbo == 0)
        glGenFramebuffers(1, &s.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, s.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s.texture, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        spdlog::error("PlatePool: framebuffer incomplete at {}x{}", w, h);
        return -3;
    }
    s.width = w;
    s.height = h;
    s.allocated = true;
    return 0;
}

void freeSlot(PlateSlot& s)
{
    if (s.fbo != 0)
        glDeleteFramebuffers(1, &s.fbo);
    if (s.texture != 0)
        glDeleteTextures(1, &s.texture);
    s = PlateSlot {};
}

int evenDown(long v)
{
    return static_cast<int>(std::max(2L, v & ~1L));
}

} // namespace

PlatePool::~PlatePool()
{
    releaseGl();
}

int PlatePool::init(int w, int h)
{
    if (w <= 0 || h <= 0)
        return -1;
    int pw = w;
    int ph = h;
    if (w > kMaxEdge || h > kMaxEdge) {
        const float s = std::min(
            static_cast<float>(kMaxEdge) / static_cast<float>(w), static_cast<float>(kMaxEdge) / static_cast<float>(h));
        pw = evenDown(std::lroundf(s * static_cast<float>(w)));
        ph = evenDown(std::lroundf(s * static_cast<float>(h)));
    }
    if (pw > kMaxEdge || ph > kMaxEdge)
        return -2;
    m_logicalWidth = w;
    m_logicalHeight = h;
    m_plateWidth = pw;
    m_plateHeight = ph;
    m_inUse.fill(false);
    if (pw != w || ph != h)
        spdlog::info("PlatePool: logical canvas {}x{} -> plate allocation {}x{} (kMaxEdge={})", w, h, pw, ph, kMaxEdge);
    m_lazyAlloc = false;
    for (PlateSlot& s : m_slots) {
        const int rc = allocPlateGL(s, pw, ph);
        if (rc != 0) {
            releaseGl();
            return rc;
        }
    }
    return 0;
}

int PlatePool::initPreview(int lw, int lh, int pw, int ph)
{
    if (lw <= 0 || lh <= 0 || pw <= 0 || ph <= 0)
        return -1;
    if (pw > kMaxEdge || ph > kMaxEdge)
        return -2;
    const double plateAspect = static_cast<double>(pw) / ph;
    const double canvasAspect = static_cast<double>(lw) / lh;
    if (std::abs(plateAspect - canvasAspect) > 0.05)
        spdlog::warn("PlatePool::initPreview: plate aspect {:.4f} diverges from canvas {:.4f} ({}x{} vs {}x{})",
            plateAspect, canvasAspect, pw, ph, lw, lh);
    if (lw < pw || lh < ph)
        spdlog::warn("PlatePool::initPreview: plate {}x{} exceeds logical canvas {}x{}", pw, ph, lw, lh);
    m_logicalWidth = lw;
    m_logicalHeight = lh;
    m_plateWidth = pw;
    m_plateHeight = ph;
    m_inUse.fill(false);
    m_lazyAlloc = true;
    for (PlateSlot& s : m_slots)
        freeSlot(s);
    if (pw != lw || ph != lh)
        spdlog::info("PlatePool: preview logical {}x{} -> plate {}x{} (lazy alloc)", lw, lh, pw, ph);
    return 0;
}

int PlatePool::takeSlot(int i, PlateSlot** out)
{
    PlateSlot& s = m_slots[static_cast<std::size_t>(i)];
    m_inUse[static_cast<std::size_t>(i)] = true;
    s.contentKey = 0;
    *out = &s;
    return i;
}

int PlatePool::acquire(PlateSlot** out)
{
    if (out == nullptr)
        return -1;
    *out = nullptr;
    if (m_logicalWidth <= 0 || m_logicalHeight <= 0)
        return -1;
    for (int i = 0; i < kSlotCount; ++i) {
        if (m_inUse[static_cast<std::size_t>(i)])
            continue;
        PlateSlot& s = m_slots[static_cast<std::size_t>(i)];
        if (s.allocated)
            return takeSlot(i, out);
        if (!m_lazyAlloc)
            continue;
        const int rc = allocPlateGL(s, m_plateWidth, m_plateHeight);
        if (rc == 0)
            return takeSlot(i, out);
        spdlog::warn("PlatePool: lazy alloc failed for slot {} rc={} ({}x{})", i, rc, m_plateWidth, m_plateHeight);
        m_allocFailed = true;
    }
    spdlog::warn("PlatePool: all {} slots in use", kSlotCount);
    return -1;
}

int PlatePool::acquire(PlateSlot** out, std::uint64_t key)
{
    if (out != nullptr && key != 0 && m_logicalWidth > 0 && m_logicalHeight > 0) {
        for (int i = 0; i < kSlotCount; ++i) {
            PlateSlot& s = m_slots[static_cast<std::size_t>(i)];
            if (!m_inUse[static_cast<std::size_t>(i)] && s.allocated && s.contentKey == key) {
                m_inUse[static_cast<std::size_t>(i)] = true;
                *out = &s;
                return i;
            }
        }
    }
    return acquire(out);
}

void PlatePool::release(int slot)
{
    if (slot >= 0 && slot < kSlotCount)
        m_inUse[static_cast<std::size_t>(slot)] = false;
}

void PlatePool::ensureSlots(int count)
{
    if (!m_lazyAlloc || m_plateWidth <= 0 || m_plateHeight <= 0)
        return;
    const int n = std::min(count, kSlotCount);
    for (int i = 0; i < n; ++i) {
        PlateSlot& s = m_slots[static_cast<std::size_t>(i)];
        if (s.allocated)
            continue;
        const int rc = allocPlateGL(s, m_plateWidth, m_plateHeight);
        if (rc != 0) {
            spdlog::warn("PlatePool: ensureSlots failed at slot {} ({}x{}) rc={}", i, m_plateWidth, m_plateHeight, rc);
            return;
        }
    }
}

bool PlatePool::takeAllocFailure()
{
    const bool failed = m_allocFailed;
    m_allocFailed = false;
    return failed;
}

void PlatePool::releaseGl()
{
    for (PlateSlot& s : m_slots)
        freeSlot(s);
    m_inUse.fill(false);
    m_logicalWidth = 0;
    m_logicalHeight = 0;
    m_plateWidth = 0;
    m_plateHeight = 0;
    m_lazyAlloc = false;
}

int PlatePool::toPlateLength(int n) const
{
    if (n <= 0)
        return 0;
    if (m_plateWidth == m_logicalWidth || m_logicalWidth <= 0)
        return n;
    const float sx = static_cast<float>(m_plateWidth) / static_cast<float>(m_logicalWidth);
    return std::max(1, static_cast<int>(std::lroundf(sx * static_cast<float>(n))));
}

PlatePool::RectI PlatePool::toPlateRect(int x, int y, int w, int h) const
{
    if ((m_plateWidth == m_logicalWidth && m_plateHeight == m_logicalHeight) || m_logicalWidth <= 0
        || m_logicalHeight <= 0)
        return { x, y, w, h };
    const float sx = static_cast<float>(m_plateWidth) / static_cast<float>(m_logicalWidth);
    const float sy = static_cast<float>(m_plateHeight) / static_cast<float>(m_logicalHeight);
    return { static_cast<int>(std::lroundf(static_cast<float>(x) * sx)),
        static_cast<int>(std::lroundf(static_cast<float>(y) * sy)),
        std::max(1, static_cast<int>(std::lroundf(static_cast<float>(w) * sx))),
        std::max(1, static_cast<int>(std::lroundf(static_cast<float>(h) * sy))) };
}

PlatePool::RectD PlatePool::toPlateRectF(double x, double y, double w, double h) const
{
    if ((m_plateWidth == m_logicalWidth && m_plateHeight == m_logicalHeight) || m_logicalWidth <= 0
        || m_logicalHeight <= 0)
        return { x, y, w, h };
    const double sx = static_cast<double>(m_plateWidth) / m_logicalWidth;
    const double sy = static_cast<double>(m_plateHeight) / m_logicalHeight;
    return { x * sx, y * sy, std::max(1.0, w * sx), std::max(1.0, h * sy) };
}

void PlatePool::toPlateSize(int* w, int* h) const
{
    if (w == nullptr || h == nullptr || m_logicalWidth <= 0 || m_logicalHeight <= 0
        || (m_plateWidth == m_logicalWidth && m_plateHeight == m_logicalHeight))
        return;
    const float sx = static_cast<float>(m_plateWidth) / static_cast<float>(m_logicalWidth);
    const float sy = static_cast<float>(m_plateHeight) / static_cast<float>(m_logicalHeight);
    if (*w > 0)
        *w = std::max(1, static_cast<int>(std::lroundf(static_cast<float>(*w) * sx)));
    if (*h > 0)
        *h = std::max(1, static_cast<int>(std::lroundf(static_cast<float>(*h) * sy)));
}

} // namespace kx
