#pragma once
// Turning decoded frames into the cells of an atlas pixel buffer: the per-slot routine that runs on
// the decoding threads (convert, rotate, hero frame, write the cell, feed the progressive atlas),
// and the final pass that packs what the routine did not (owned frames) or paints it black.
#include "core/atlas/AtlasSlotDecoding.h"
#include "core/atlas/ThumbnailAtlas.h"

#include <QImage>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kx::atlas {

// The atlas pixel buffer: gridCols x thumbWidth pixels wide, 4 bytes per pixel, rows back to back,
// filled with opaque black before decoding starts.
struct PackTarget {
    std::uint8_t* buffer = nullptr;
    std::uint32_t gridCols = 0;
    std::uint32_t thumbWidth = 0;
    std::uint32_t thumbHeight = 0;
    std::int32_t rotation90Step = 0;
};

struct PackSummary {
    std::int32_t ok = 0; // slots holding a decoded cell
    std::int32_t padded = 0; // slots painted black
    bool aborted = false;
};

// Rotates clockwise by step quarter turns (any value, taken mod 4); steps 1 and 3 swap the sides.
QImage rotateQuarterTurns(const QImage& image, int step);

// Writes a prepared image into the slot's cell (scaled to cover and centre-cropped when its size
// differs from the cell). False when the image cannot be converted.
bool blitPreparedSlot(std::uint32_t slot, const QImage& image, const PackTarget& target, const std::string& path);

// Paints one cell opaque black.
void paintSlotBlack(std::uint32_t slot, const PackTarget& target);

// After decoding: counts the cells the slot routine filled, converts the remaining owned frames and
// paints the rest black. Stops (aborted) at the first conversion, rotation or blit failure.
PackSummary packRemainingSlots(const std::vector<Response>& responses, const std::vector<std::uint8_t>& filled,
    const PackTarget& target, const std::string& path);

// Everything the slot routine shares with the build. Called concurrently from several decoding
// threads: each call touches only its own cell and `filled` byte; heroFired and abort are atomic.
struct SlotRoutine {
    using HeroFrameCallback = std::function<void(const QImage&)>;
    using SlotReadyCallback = std::function<void(std::uint32_t, const QImage&)>;

    PackTarget target;
    std::string path;
    const std::atomic<bool>* cancel = nullptr;
    std::shared_ptr<ThumbnailAtlas> progressive;
    HeroFrameCallback onHeroFrame;
    SlotReadyCallback onSlotReady;

    std::atomic<bool> heroFired { false };
    std::atomic<bool> abort { false };
    std::vector<std::uint8_t> filled; // one byte per slot

    void operator()(const Response& response, std::uint64_t slot);
};

} // namespace kx::atlas
