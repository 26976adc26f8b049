// The shared frame of the two-clip transition draws from decoded frames.
#include "render/gpu/TransitionCommon.h"

#include "render/gpu/GlHelpers.h"

#include <glad/gl.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

namespace kx {

namespace {

using Layout = VideoFrameYuv420::Layout;

bool planeHolds(const std::vector<std::uint8_t>& plane, std::int32_t stride, std::int64_t rowBytes, std::int64_t rows)
{
    if (rows <= 0 || rowBytes <= 0)
        return true;
    if (stride < rowBytes)
        return false;
    return static_cast<std::int64_t>(plane.size()) >= static_cast<std::int64_t>(stride) * (rows - 1) + rowBytes;
}

// A frame has a size and a luma plane; a planar frame must also hold every row the upload reads
// from its three planes at their strides (a short plane would be read past its end).
bool frameValid(const VideoFrameYuv420& f)
{
    if (f.width < 1 || f.height < 1 || f.y.empty())
        return false;
    if (f.layout != Layout::I420)
        return true;
    return planeHolds(f.y, f.strideY, f.width, f.height) && planeHolds(f.u, f.strideU, f.width / 2, f.height / 2)
        && planeHolds(f.v, f.strideV, f.width / 2, f.height / 2);
}

void ensurePlanes(std::array<std::uint32_t, 3>& planes, std::array<std::int32_t, 2>& size, const VideoFrameYuv420& f)
{
    const bool missing = std::any_of(planes.begin(), planes.end(), [](std::uint32_t t) { return t == 0; });
    if (!missing && size[0] == f.width && size[1] == f.height)
        return;
    allocR8Texture(planes[0], f.width, f.height);
    allocR8Texture(planes[1], f.width / 2, f.height / 2);
    allocR8Texture(planes[2], f.width / 2, f.height / 2);
    size = { f.width, f.height };
}

void upload(const std::array<std::uint32_t, 3>& planes, const VideoFrameYuv420& f, std::uint32_t firstUnit)
{
    VideoFrameYuv420View view;
    view.width = f.width;
    view.height = f.height;
    view.y = f.y.data();
    view.u = f.u.data();
    view.v = f.v.data();
    view.strideY = f.strideY;
    view.strideU = f.strideU;
    view.strideV = f.strideV;
    uploadYuv420Planes(planes[0], planes[1], planes[2], view, firstUnit);
}

} // namespace

int beginDualClip(GpuRasterPrimitiveImpl* impl, const DualClipKind& kind, const VideoFrameYuv420& a,
    const VideoFrameYuv420* b, int fitMode, const OverlayTransform& ta, int canvasWidth, int canvasHeight,
    DualClipDraw& draw, bool checkProgram)
{
    if (impl == nullptr || !impl->initialized) {
        SPDLOG_ERROR("GpuRasterPrimitive::{}: not initialized", kind.operation);
        return -1;
    }
    if (checkProgram && !impl->program(kind.program).isLoaded())
        return -7;
    const bool validA = frameValid(a);
    const bool validB = b == nullptr || frameValid(*b);
    if (!validA || !validB) {
        if (b != nullptr)
            SPDLOG_ERROR("GpuRasterPrimitive::{}: bad src (a.valid={}, b.valid={})", kind.operation, validA, validB);
        else
            SPDLOG_ERROR("GpuRasterPrimitive::{}: bad src (a.valid={})", kind.operation, validA);
        return -2;
    }
    if (canvasWidth < 1 || canvasHeight < 1) {
        SPDLOG_ERROR("GpuRasterPrimitive::{}: bad canvas {}x{}", kind.operation, canvasWidth, canvasHeight);
        return -3;
    }
    const bool otherA = a.layout != Layout::I420;
    const bool otherB = b != nullptr && b->layout != Layout::I420;
    if (otherA || otherB) {
        if (b != nullptr)
            SPDLOG_WARN("GpuRasterPrimitive::{}: NV12 input not supported on dual-clip {} (a.nv12={}, b.nv12={}); "
                        "falling back to hard-cut",
                kind.operation, kind.word, a.layout == Layout::NV12, b->layout == Layout::NV12);
        else
            SPDLOG_WARN("GpuRasterPrimitive::{}: NV12/P010 input not supported on dual-clip {}; falling back to "
                        "hard-cut",
                kind.operation, kind.word);
        return -7;
    }

    TransitionPlaneSet& set = impl->transitionPlanes[static_cast<std::size_t>(kind.planes)];
    ensurePlanes(set.planesA, set.sizeA, a);
    if (b != nullptr)
        ensurePlanes(set.planesB, set.sizeB, *b);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    upload(set.planesA, a, 0);
    if (b != nullptr)
        upload(set.planesB, *b, 3);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);

    glGetIntegerv(GL_VIEWPORT, draw.savedViewport.data());
    draw.viewport = aspectFit(a.width, a.height, ta.rotationDeg, fitMode, canvasWidth, canvasHeight);
    bindFitViewport(draw);
    return 0;
}

void bindFitViewport(const DualClipDraw& draw)
{
    glViewport(draw.viewport.x, draw.viewport.y, draw.viewport.width, draw.viewport.height);
}

void setDualClipOrientation(const Shader& shader, const OverlayTransform& ta, const OverlayTransform* tb)
{
    constexpr float kDegToRad = 3.1415927f / 180.0f;
    shader.setInt("u_aFlipX", ta.flipX ? 1 : 0);
    shader.setInt("u_aFlipY", ta.flipY ? 1 : 0);
    shader.setFloat("u_aRotRad", ta.rotationDeg * kDegToRad);
    if (tb == nullptr)
        return;
    shader.setInt("u_bFlipX", tb->flipX ? 1 : 0);
    shader.setInt("u_bFlipY", tb->flipY ? 1 : 0);
    shader.setFloat("u_bRotRad", tb->rotationDeg * kDegToRad);
}

void endDualClip(GpuRasterPrimitiveImpl& impl, const DualClipDraw& draw)
{
    impl.resetPendingDrawState();
    glViewport(draw.savedViewport[0], draw.savedViewport[1], draw.savedViewport[2], draw.savedViewport[3]);
}

float clampProgressKeepNan(float progress)
{
    if (std::isnan(progress))
        return progress;
    return std::clamp(progress, 0.0f, 1.0f);
}

float finiteProgress(float progress)
{
    if (!std::isfinite(progress))
        return 0.0f;
    return std::clamp(progress, 0.0f, 1.0f);
}

} // namespace kx
