#pragma once

#include "render/gpu/PlateSlot.h"

#include <array>
#include <cstdint>

namespace kx {

// A fixed set of eight plates (premultiplied RGBA8 framebuffers) for one GL context.
//
// The export and cover paths allocate every plate at once (`init`); the preview allocates a plate
// the first time it is handed out (`initPreview`) at the size of its output surface. A plate keeps
// the content key its caller stored after drawing it, so a keyed `acquire` can hand back a plate
// that still holds the wanted picture and the caller skips redrawing it.
//
// Result codes: 0 success; -1 invalid argument, not initialised or no free slot; -2 a size above
// kMaxEdge; -3 framebuffer incomplete.
//
// Not thread-safe: use it only on the thread whose GL context owns it, with that context current
// (also for destruction, which deletes the GL objects).
class PlatePool {
public:
    static constexpr int kMaxEdge = 4096;
    static constexpr int kSlotCount = 8;

    struct RectI {
        int x = 0;
        int y = 0;
        int w = 0;
        int h = 0;
        bool operator==(const RectI&) const = default;
    };
    struct RectD {
        double x = 0.0;
        double y = 0.0;
        double w = 0.0;
        double h = 0.0;
        bool operator==(const RectD&) const = default;
    };

    PlatePool() = default;
    ~PlatePool();
    PlatePool(const PlatePool&) = delete;
    PlatePool& operator=(const PlatePool&) = delete;

    // Eager mode: plate size = canvas size, downscaled to fit kMaxEdge; allocates all plates.
    // A failure frees every plate and leaves the pool uninitialised.
    int init(int logicalWidth, int logicalHeight);
    // Lazy mode: plates of pw x ph, allocated when first acquired; frees every existing plate.
    int initPreview(int logicalWidth, int logicalHeight, int plateWidth, int plateHeight);

    // The first free plate (its content key reset to 0), or -1 with `*out` null.
    int acquire(PlateSlot** out);
    // Prefers a free plate that still holds `key` (key kept); otherwise as the unkeyed form.
    int acquire(PlateSlot** out, std::uint64_t key);
    // Frees the slot for the next acquire; texture, size and content key are kept.
    void release(int slot);
    // Lazy mode only: allocates the first min(count, 8) plates not yet allocated.
    void ensureSlots(int count);
    // Whether a lazy allocation failed since the last call; clears the flag.
    bool takeAllocFailure();
    // Deletes every GL object and returns to uninitialised.
    void releaseGl();

    int toPlateLength(int n) const;
    RectI toPlateRect(int x, int y, int w, int h) const;
    RectD toPlateRectF(double x, double y, double w, double h) const;
    void toPlateSize(int* w, int* h) const;

    bool initialised() const { return m_logicalWidth > 0 && m_logicalHeight > 0; }
    int logicalWidth() const { return m_logicalWidth; }
    int logicalHeight() const { return m_logicalHeight; }
    int plateWidth() const { return m_plateWidth; }
    int plateHeight() const { return m_plateHeight; }
    bool lazyAlloc() const { return m_lazyAlloc; }
    const PlateSlot& slot(int i) const { return m_slots[static_cast<std::size_t>(i)]; }
    bool inUse(int i) const { return m_inUse[static_cast<std::size_t>(i)]; }

private:
    int takeSlot(int i, PlateSlot** out);

    std::array<PlateSlot, kSlotCount> m_slots {};
    std::array<bool, kSlotCount> m_inUse {};
    int m_logicalWidth = 0;
    int m_logicalHeight = 0;
    int m_plateWidth = 0;
    int m_plateHeight = 0;
    bool m_lazyAlloc = false;
    bool m_allocFailed = false;
};

} // namespace kx
