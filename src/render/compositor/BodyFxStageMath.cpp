#include "render/compositor/BodyFxStageMath.h"

#include "core/media/VideoFrameYuv420.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace kx::bodyfx_stage {

BodyFxSize processingSize(std::int32_t nominalW, std::int32_t nominalH, std::int32_t frameW, std::int32_t frameH, int q,
    std::atomic<bool>* warned)
{
    std::int32_t W = frameW;
    std::int32_t H = frameH;
    if (q % 2 != 0) {
        std::swap(W, H);
    }
    std::int32_t w = W;
    std::int32_t h = H;
    if (nominalW > 0 && nominalH > 0 && W > 0 && H > 0) {
        const double decoded = static_cast<double>(W) / static_cast<double>(H);
        const double nominal = static_cast<double>(nominalW) / static_cast<double>(nominalH);
        if (std::fabs(nominal - decoded) > 0.02 * decoded) {
            if (warned != nullptr && !warned->exchange(true)) {
                spdlog::warn("BodyFxPlateStage: nominal size {}x{} does not match the decoded aspect {}x{}; processing "
                             "at the decoded size",
                    nominalW, nominalH, W, H);
            }
        } else {
            w = nominalW;
            h = nominalH;
        }
    }
    return bodyFxProcessingSize(w, h);
}

void multiplyByMatte(std::uint8_t* pixels, int w, int h, const std::uint8_t* matte, int mw, int mh, int stride, int q)
{
    for (int i = 0; i < h; ++i) {
        const float d = (static_cast<float>(h - 1 - i) + 0.5f) / static_cast<float>(h);
        for (int j = 0; j < w; ++j) {
            const float e = (static_cast<float>(j) + 0.5f) / static_cast<float>(w);
            float u = e;
            float v = d;
            switch (q) {
            case 1:
                u = d;
                v = 1.0f - e;
                break;
            case 2:
                u = 1.0f - e;
                v = 1.0f - d;
                break;
            case 3:
                u = 1.0f - d;
                v = e;
                break;
            default:
                break;
            }
            const int col = std::clamp(static_cast<int>(static_cast<float>(mw) * u), 0, mw - 1);
            const int row = std::clamp(static_cast<int>(static_cast<float>(mh) * v), 0, mh - 1);
            const unsigned m = matte[static_cast<std::size_t>(row) * static_cast<std::size_t>(stride) + col];
            if (m == 255) {
                continue;
            }
            std::uint8_t* p = pixels + (static_cast<std::size_t>(i) * static_cast<std::size_t>(w) + j) * 4;
            for (int c = 0; c < 4; ++c) {
                p[c] = static_cast<std::uint8_t>((p[c] * m + 127) / 255);
            }
        }
    }
}

Rect outputRect(std::int32_t plateW, std::int32_t plateH, const PlateDrawParams& params, int q)
{
    Rect r { 0, 0, plateW, plateH };
    if (params.dstW > 0 && params.dstH > 0) {
        r = { params.dstX, params.dstY, params.dstW, params.dstH };
    }
    const float off = std::fmod(std::fabs(params.rotationDeg - static_cast<float>(q) * 90.0f), 360.0f);
    if ((off > 0.001f && off < 359.999f) || params.frame == nullptr) {
        return r;
    }
    double sw = params.frame->width;
    double sh = params.frame->height;
    if (q % 2 != 0) {
        std::swap(sw, sh);
    }
    if (sw <= 0 || sh <= 0 || params.scaleMode == 2) {
        return r;
    }
    const double ratio = sw / sh;
    const double rectAspect = static_cast<double>(r.w) / static_cast<double>(r.h);
    const bool fullWidth = params.scaleMode == 0 ? ratio > rectAspect : ratio <= rectAspect;
    std::int32_t fw = r.w;
    std::int32_t fh = r.h;
    if (fullWidth) {
        fh = static_cast<std::int32_t>(r.w / ratio + 0.5);
    } else {
        fw = static_cast<std::int32_t>(r.h * ratio + 0.5);
    }
    return { r.x + (r.w - fw) / 2, r.y + (r.h - fh) / 2, fw, fh };
}

std::array<float, 4> turnCrop(const std::array<float, 4>& c, int q)
{
    switch (q) {
    case 1:
        return { 1.0f - c[3], c[0], 1.0f - c[1], c[2] };
    case 2:
        return { 1.0f - c[2], 1.0f - c[3], 1.0f - c[0], 1.0f - c[1] };
    case 3:
        return { c[1], 1.0f - c[2], c[3], 1.0f - c[0] };
    default:
        return c;
    }
}

OverlayTransform outputPlacement(const PlateDrawParams& params, int q)
{
    const bool odd = q % 2 != 0;
    OverlayTransform t;
    t.flipX = odd ? params.flipY : params.flipX;
    t.flipY = odd ? params.flipX : params.flipY;
    t.unrotWidth = odd ? params.workH : params.workW;
    t.unrotHeight = odd ? params.workW : params.workH;
    t.rotationDeg = params.rotationDeg - static_cast<float>(q) * 90.0f;
    return t;
}

} // namespace kx::bodyfx_stage
