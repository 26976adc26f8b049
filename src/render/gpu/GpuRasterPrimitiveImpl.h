#pragma once
// The private state of kx::GpuRasterPrimitive, shared by the source files of the primitive set
// (one per feature). Only those files and the tests include it.

#include "core/media/VideoFrameYuv420.h"
#include "render/filter/FilterLut.h"
#include "render/fx/AnimatedImageCache.h"
#include "render/gpu/DrawTypes.h"
#include "render/gpu/ProgramTable.h"
#include "render/gpu/Shader.h"
#include "utils/filters/FilterCatalog.h"

#include <array>
#include <cstdint>
#include <list>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace kx {

// Offscreen colour targets of one stage: n textures, each attached to its own framebuffer, with
// one shared size that only grows (at most 8192 on a side).
struct ScratchTarget {
    int n = 0;
    std::array<std::uint32_t, 6> framebuffers {};
    std::array<std::uint32_t, 6> textures {};
    std::int32_t width = 0;
    std::int32_t height = 0;
};

enum class ScratchSet : int {
    Blur,
    Filter,
    Chroma,
    CutoutClip,
    CutoutMatte,
    CutoutSdf,
    Mask,
    FxBasic,
    FxLayers,
    Count
};

// The single-channel Y, U, V textures of clips A and B of a dual-clip transition program.
struct TransitionPlaneSet {
    std::array<std::uint32_t, 3> planesA {};
    std::array<std::uint32_t, 3> planesB {};
    std::array<std::int32_t, 2> sizeA {};
    std::array<std::int32_t, 2> sizeB {};
};

enum class TransitionPlanes : int {
    Wipe,
    Slide,
    Dissolve,
    Blur,
    Pixelate,
    Circle,
    Zoom,
    Rotate,
    Shake,
    Overlay,
    Count
};

// Plane textures of one (size, layout); names a layout does not use stay 0.
struct YuvPlaneSet {
    std::int32_t width = 0;
    std::int32_t height = 0;
    VideoFrameYuv420::Layout layout = VideoFrameYuv420::Layout::I420;
    std::uint32_t y = 0;
    std::uint32_t u = 0;
    std::uint32_t v = 0;
    std::uint32_t uv = 0;
};

struct RgbaUploadTexture {
    std::uint32_t texture = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// The one-shot per-draw values of the frame draws.
struct PendingDrawState {
    float opacity = 1.0f;
    std::array<float, 4> srcRect { 0.0f, 0.0f, 1.0f, 1.0f }; // left, top, right, bottom in 0..1
    float cropAngleRad = 0.0f;
    bool subpixelValid = false;
    double subpixelX = 0.0;
    double subpixelY = 0.0;
    double subpixelWidth = 0.0;
    double subpixelHeight = 0.0;
};

inline constexpr std::size_t kMaxPlaneSets = 6;
inline constexpr std::uint64_t kRgbaUploadBudgetBytes = 268435456; // 256 MiB

struct GpuRasterPrimitiveImpl {
    GpuRasterPrimitiveImpl();
    ~GpuRasterPrimitiveImpl();
    GpuRasterPrimitiveImpl(const GpuRasterPrimitiveImpl&) = delete;
    GpuRasterPrimitiveImpl& operator=(const GpuRasterPrimitiveImpl&) = delete;

    Shader& program(ProgramId id) { return programs[static_cast<std::size_t>(id)]; }
    const Shader& program(ProgramId id) const { return programs[static_cast<std::size_t>(id)]; }
    ScratchTarget& scratch(ScratchSet set) { return scratchTargets[static_cast<std::size_t>(set)]; }

    // Frame drawing helpers (FrameDrawing.cpp).
    Shader* uploadYuvFrame(const VideoFrameYuv420& frame);
    void applyOrientationUniforms(const Shader& shader, const OverlayTransform& transform, int dstWidth, int dstHeight);
    void uploadRgbaTexture(const std::uint8_t* pixels, std::int32_t width, std::int32_t height);
    void bindPendingDrawUniforms(const Shader& shader) const;
    void resetPendingDrawState();
    void drawQuad() const;

    // Deletion of every GL name (release) and of the upload caches (freeTextureCaches).
    void freeUploadCaches();
    void deleteGlObjects();

    bool initialized = false;

    std::uint32_t quadVao = 0;
    std::uint32_t quadVbo = 0;
    std::uint32_t quadEbo = 0;

    std::array<Shader, kProgramCount> programs;
    std::array<ScratchTarget, static_cast<std::size_t>(ScratchSet::Count)> scratchTargets;
    std::array<TransitionPlaneSet, static_cast<std::size_t>(TransitionPlanes::Count)> transitionPlanes;

    // Plate matte of the matte plate transition.
    std::uint32_t plateMatteTexture = 0;
    std::int32_t plateMatteWidth = 0;
    std::int32_t plateMatteHeight = 0;
    std::uint64_t plateMatteKey = 0;
    // Alpha plane of the fx basic draw and the frame staged for the next one.
    std::uint32_t fxAlphaTexture = 0;
    std::int32_t fxAlphaWidth = 0;
    std::int32_t fxAlphaHeight = 0;
    const VideoFrameYuv420* pendingAlphaFrame = nullptr;
    // Staged cutout matte (non-owning; alive until the next draw returns).
    const VideoFrameYuv420* cutoutMatte = nullptr;
    float cutoutFeather = 0.0f;
    float cutoutExpand = 0.0f;
    std::uint32_t maskFallbackTexture = 0;

    // Upload caches: plane sets most recently used first; the current set mirrors the front.
    std::list<YuvPlaneSet> planeSets;
    YuvPlaneSet currentPlanes;
    std::list<RgbaUploadTexture> rgbaUploads;

    // Feature texture maps; every value is a texture name that release deletes.
    std::unordered_map<int, std::uint32_t> maskShapeTextures;
    std::unordered_map<std::uint64_t, std::uint32_t> customMaskTextures;
    std::unordered_map<std::string, std::uint32_t> overlayImageTextures;
    std::unordered_map<std::uint64_t, std::uint32_t> svgMaskTextures;
    std::unordered_map<std::uint64_t, std::uint32_t> svgSdfTextures;
    std::unordered_map<std::uint64_t, std::uint32_t> svgCoverTextures;

    std::string maskShapesDir;

    // fx v2 bookkeeping.
    FilterCatalog filterCatalog;
    bool filterCatalogLoaded = false;
    std::set<int> warnedFxKinds;

    // Per-draw parameters.
    PendingDrawState pending;
    ChromaKeyParams chromaKey;
    FilterParams filter;
    CutoutStrokeParams cutoutStroke;

    // fx v2 image and mask kernels: decoded overlay frames and one texture per frame shown.
    AnimatedImageCache fxImageTextures;
    // Blur, chroma key, filter and cutout stages.
    FilterLut filterLut;
    // Signed distance field of the final cutout matte (jump flooding); reports its raster size
    // and the cutout distance-field slot holding it. False when it cannot be built.
    bool buildCutoutSdf(int width, int height, float maxDistancePx, int& sdfWidth, int& sdfHeight, int& slot);
    // Drops the staged matte, feather, expand and stroke.
    void dropStagedCutout();
    // Mask stage: the last custom-shape polygon whose bounds were computed, and those bounds
    // (minX, minY, maxX, maxY, inscribed centre x, y, radius).
    std::vector<float> maskPathCachePolygon;
    std::array<float, 7> maskPathCacheBounds {};
};

} // namespace kx
