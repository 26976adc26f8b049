#pragma once

// Draws one layer's body effect into its plate: the decoded frame is drawn upright into a scratch
// target at the processing size (optionally multiplied by the layer's person matte), handed to the
// body-effect runtime, and the runtime's output is drawn into the plate at the layer's content
// rectangle, directly or through a blur. Owned by a clip plate renderer; GL thread only.

#include "render/compositor/BodyFxInterfaces.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kx {

class GpuRasterPrimitive;
struct PlateSlot;
struct PlateDrawParams;

class BodyFxPlateStage {
public:
    explicit BodyFxPlateStage(BodyFxRole role);
    ~BodyFxPlateStage();
    BodyFxPlateStage(const BodyFxPlateStage&) = delete;
    BodyFxPlateStage& operator=(const BodyFxPlateStage&) = delete;

    // 0 when the effect was drawn into the plate (whose framebuffer the caller bound), else a
    // negative code: -1 unusable input, -2 no runtime, -3 scratch incomplete, -4 source draw,
    // -5 source readback, -6 no output frame, -7 output draw, -8 output readback. Each code is
    // logged once per stage; the caller then draws the clip without the effect.
    int drawIntoPlate(GpuRasterPrimitive& prims, PlateSlot& slot, const PlateDrawParams& params, float opacity,
        int blurType, double blurAmount, double blurCenterX, double blurCenterY);
    void evict(std::uint64_t instanceKey);
    // Hands the request to the runtime; without one the request's waiter is told false at once.
    void prewarm(const BodyFxPrewarmRequest& request);
    // Releases the runtime's and the stage's GL objects (context current).
    void releaseGl();

private:
    IBodyFxRenderer* runtime();
    int fail(int code, bool blurPath = false);
    int drawSource(GpuRasterPrimitive& prims, const PlateDrawParams& params, int q, BodyFxSize size);
    bool readSourcePixels(int w, int h, const PlateDrawParams* matteParams, int q);
    bool readOutputPixels(std::uint32_t texture, int w, int h);
    bodyfx::BodyFxRenderInput makeInput(const PlateDrawParams& params, BodyFxSize size);

    std::unique_ptr<IBodyFxRenderer> m_runtime;
    BodyFxRole m_role;
    std::uint32_t m_scratchFbo = 0;
    std::uint32_t m_scratchTexture = 0;
    std::int32_t m_scratchWidth = 0;
    std::int32_t m_scratchHeight = 0;
    std::uint32_t m_readbackFbo = 0;
    std::vector<std::uint8_t> m_outputPixels;
    std::vector<std::uint8_t> m_sourcePixels;
    bodyfx::MattingFrameView m_sourceView;
    bool m_haveSourcePixels = false;
    std::uint32_t m_loggedFailures = 0;
};

} // namespace kx
