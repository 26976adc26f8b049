#pragma once

// The process-wide writer of baked cutout pictures. No cutout bake is queued anywhere yet, so
// waiting for the pending writes returns at once; callers that must see every bake on disk
// (export, cover composition) call it already.

namespace kx {

class CutoutBakeStore {
public:
    // Blocks while cutout writes are pending; never fails. Nothing is ever pending for now.
    static void waitForAll();
};

} // namespace kx
