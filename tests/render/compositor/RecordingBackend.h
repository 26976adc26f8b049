#pragma once
// A compositor backend that draws nothing: it records every call (name and the arguments that
// matter to the tests) and answers each draw with a scripted code (0 unless told otherwise).
#include "core/media/VideoFrameYuv420.h"
#include "render/compositor/CompositorBackend.h"
#include "render/compositor/DualClipPlateParams.h"
#include "render/compositor/LayerStack.h"

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace kx::test {

class RecordingBackend {
public:
    // Call log: one entry per call, "op" or "op:detail".
    std::vector<std::string> calls;
    // Codes answered per operation name, first in first out; `always` when the queue is empty.
    std::map<std::string, std::deque<int>> script;
    std::map<std::string, int> always;
    // Names of the frames the test hands in (frames not named here are logged as "copy").
    std::map<const VideoFrameYuv420*, std::string> frameNames;
    int width = 1920;
    int height = 1080;
    bool recordSetters = true;
    std::vector<DualClipPlateParams> plateParams;
    std::vector<std::array<std::uint8_t, 4>> imagePixels1x1;

    int canvasWidth() const { return width; }
    int canvasHeight() const { return height; }

    // Draw operations only (setters left out), in order.
    std::vector<std::string> draws() const
    {
        std::vector<std::string> out;
        for (const std::string& c : calls)
            if (c.rfind("set", 0) != 0)
                out.push_back(c);
        return out;
    }

    void setCanvasBackground(const CanvasBackground& bg) { log("setCanvasBackground:" + std::to_string(bg.kind)); }
    void setOpacity(float o) { log("setOpacity:" + num(o)); }
    void setSrcRect(float x0, float y0, float x1, float y1)
    {
        log("setSrcRect:" + num(x0) + "," + num(y0) + "," + num(x1) + "," + num(y1));
    }
    void setCropAngle(float a) { log("setCropAngle:" + num(a)); }
    void setQuadRect(double x, double y, double w, double h)
    {
        log("setQuadRect:" + num(x) + "," + num(y) + "," + num(w) + "," + num(h));
    }

    int renderClear() { return draw("renderClear"); }
    int renderPlateToCanvas(const PlateSlot& p, int blend)
    {
        return draw(
            "renderPlateToCanvas:" + std::to_string(p.fbo) + "," + std::to_string(blend), "renderPlateToCanvas");
    }
    int renderDualClipFromPlates(const PlateSlot& a, const PlateSlot& b, const DualClipPlateParams& params)
    {
        plateParams.push_back(params);
        return draw("renderDualClipFromPlates:" + std::to_string(a.fbo) + "," + std::to_string(b.fbo)
                + ",family=" + std::to_string(params.family) + ",v=" + std::to_string(params.variant),
            "renderDualClipFromPlates");
    }
    int renderFrameBlurred(const VideoFrameYuv420& f, int sm, OverlayPlacement, int, double, double, double)
    {
        return draw("renderFrameBlurred:" + name(f) + ",sm=" + std::to_string(sm), "renderFrameBlurred");
    }
    int renderFrameMasked(const VideoFrameYuv420& f, int, OverlayPlacement, const MaskModel&, bool)
    {
        return draw("renderFrameMasked:" + name(f), "renderFrameMasked");
    }
    int renderFrameMaskedFiltered(const VideoFrameYuv420& f, int, OverlayPlacement, const MaskModel&, std::int64_t,
        float, const FilterAdjustBlock&, const FilterHslBlock&, const std::string&, bool)
    {
        return draw("renderFrameMaskedFiltered:" + name(f), "renderFrameMaskedFiltered");
    }
    int renderFrameFilteredBlurred(const VideoFrameYuv420& f, int, OverlayPlacement, std::int64_t, float,
        const FilterAdjustBlock&, const FilterHslBlock&, int, double, double, double, const std::string&)
    {
        return draw("renderFrameFilteredBlurred:" + name(f), "renderFrameFilteredBlurred");
    }
    int renderFrameOverlayBlurred(
        const VideoFrameYuv420& f, int, int x, int y, int w, int h, OverlayPlacement, int, double, double, double)
    {
        return draw("renderFrameOverlayBlurred:" + name(f) + rect(x, y, w, h), "renderFrameOverlayBlurred");
    }
    int renderFrameOverlayChromaKey(
        const VideoFrameYuv420& f, int, int x, int y, int w, int h, OverlayPlacement, const ChromaKeyParams&)
    {
        return draw("renderFrameOverlayChromaKey:" + name(f) + rect(x, y, w, h), "renderFrameOverlayChromaKey");
    }
    int renderFrameOverlayFilteredBlurred(const VideoFrameYuv420& f, int, int x, int y, int w, int h, OverlayPlacement,
        std::int64_t, float, const FilterAdjustBlock&, const FilterHslBlock&, int, double, double, double,
        const std::string&)
    {
        return draw(
            "renderFrameOverlayFilteredBlurred:" + name(f) + rect(x, y, w, h), "renderFrameOverlayFilteredBlurred");
    }
    int renderFrameOverlayMasked(
        const VideoFrameYuv420& f, int, int x, int y, int w, int h, OverlayPlacement, const MaskModel&, bool)
    {
        return draw("renderFrameOverlayMasked:" + name(f) + rect(x, y, w, h), "renderFrameOverlayMasked");
    }
    int renderFrameOverlayMaskedChromaKey(const VideoFrameYuv420& f, int, int x, int y, int w, int h, OverlayPlacement,
        const MaskModel&, const ChromaKeyParams&)
    {
        return draw(
            "renderFrameOverlayMaskedChromaKey:" + name(f) + rect(x, y, w, h), "renderFrameOverlayMaskedChromaKey");
    }
    int renderFrameOverlayMaskedFiltered(const VideoFrameYuv420& f, int, int x, int y, int w, int h, OverlayPlacement,
        const MaskModel&, std::int64_t, float, const FilterAdjustBlock&, const FilterHslBlock&, const std::string&,
        bool)
    {
        return draw(
            "renderFrameOverlayMaskedFiltered:" + name(f) + rect(x, y, w, h), "renderFrameOverlayMaskedFiltered");
    }
    int renderImageOverlay(const std::uint8_t* px, int iw, int ih, int x, int y, int w, int h, OverlayPlacement)
    {
        if (iw == 1 && ih == 1 && px)
            imagePixels1x1.push_back({ px[0], px[1], px[2], px[3] });
        return draw("renderImageOverlay:" + size(iw, ih) + rect(x, y, w, h), "renderImageOverlay");
    }
    int renderImageOverlayBlurred(
        const std::uint8_t*, int iw, int ih, int x, int y, int w, int h, OverlayPlacement, int, double, double, double)
    {
        return draw("renderImageOverlayBlurred:" + size(iw, ih) + rect(x, y, w, h), "renderImageOverlayBlurred");
    }
    int renderImageOverlayChromaKey(
        const std::uint8_t*, int iw, int ih, int x, int y, int w, int h, OverlayPlacement, const ChromaKeyParams&)
    {
        return draw("renderImageOverlayChromaKey:" + size(iw, ih) + rect(x, y, w, h), "renderImageOverlayChromaKey");
    }
    int renderImageOverlayFilteredBlurred(const std::uint8_t*, int iw, int ih, int x, int y, int w, int h,
        OverlayPlacement, std::int64_t, float, const FilterAdjustBlock&, const FilterHslBlock&, int, double, double,
        double, const std::string&)
    {
        return draw("renderImageOverlayFilteredBlurred:" + size(iw, ih) + rect(x, y, w, h),
            "renderImageOverlayFilteredBlurred");
    }
    int renderImageOverlayMasked(const std::uint8_t*, int iw, int ih, int x, int y, int w, int h, OverlayPlacement,
        const MaskModel&, const MaskModel& second, bool)
    {
        return draw(
            "renderImageOverlayMasked:" + size(iw, ih) + rect(x, y, w, h) + ",second=" + std::to_string(second.type),
            "renderImageOverlayMasked");
    }
    int renderImageOverlayMaskedChromaKey(const std::uint8_t*, int iw, int ih, int x, int y, int w, int h,
        OverlayPlacement, const MaskModel&, const ChromaKeyParams&)
    {
        return draw("renderImageOverlayMaskedChromaKey:" + size(iw, ih) + rect(x, y, w, h),
            "renderImageOverlayMaskedChromaKey");
    }
    int renderImageOverlayMaskedFiltered(const std::uint8_t*, int iw, int ih, int x, int y, int w, int h,
        OverlayPlacement, const MaskModel&, std::int64_t, float, const FilterAdjustBlock&, const FilterHslBlock&,
        const std::string&, bool)
    {
        return draw(
            "renderImageOverlayMaskedFiltered:" + size(iw, ih) + rect(x, y, w, h), "renderImageOverlayMaskedFiltered");
    }
    int renderDualClip(const VideoFrameYuv420& a, const VideoFrameYuv420& b, int, OverlayPlacement, OverlayPlacement,
        float dx, float dy, float, float softness, int curtain)
    {
        return draw("renderDualClip:" + name(a) + "," + name(b) + ",dir=" + num(dx) + "," + num(dy)
                + ",soft=" + num(softness) + ",curtain=" + std::to_string(curtain),
            "renderDualClip");
    }
    int renderDualClipSlide(const VideoFrameYuv420& a, const VideoFrameYuv420& b, int, OverlayPlacement,
        OverlayPlacement, float dx, float dy, float, bool push)
    {
        return draw("renderDualClipSlide:" + name(a) + "," + name(b) + ",dir=" + num(dx) + "," + num(dy)
                + ",push=" + std::to_string(push),
            "renderDualClipSlide");
    }
#define KX_RECORD_VARIANT_OP(op)                                                                                       \
    int op(                                                                                                            \
        const VideoFrameYuv420& a, const VideoFrameYuv420& b, int, OverlayPlacement, OverlayPlacement, int v, float)   \
    {                                                                                                                  \
        return draw(std::string(#op ":") + name(a) + "," + name(b) + ",v=" + std::to_string(v), #op);                  \
    }
    KX_RECORD_VARIANT_OP(renderDualClipDissolve)
    KX_RECORD_VARIANT_OP(renderDualClipCircle)
    KX_RECORD_VARIANT_OP(renderDualClipZoom)
    KX_RECORD_VARIANT_OP(renderDualClipRotate)
    KX_RECORD_VARIANT_OP(renderDualClipShake)
#undef KX_RECORD_VARIANT_OP
    int renderDualClipBlur(
        const VideoFrameYuv420& a, const VideoFrameYuv420& b, int, OverlayPlacement, OverlayPlacement, float)
    {
        return draw("renderDualClipBlur:" + name(a) + "," + name(b), "renderDualClipBlur");
    }
    int renderDualClipPixelate(
        const VideoFrameYuv420& a, const VideoFrameYuv420& b, int, OverlayPlacement, OverlayPlacement, float)
    {
        return draw("renderDualClipPixelate:" + name(a) + "," + name(b), "renderDualClipPixelate");
    }
    int renderDualClipOverlay(const VideoFrameYuv420& a, int, OverlayPlacement, int v, float)
    {
        return draw("renderDualClipOverlay:" + name(a) + ",v=" + std::to_string(v), "renderDualClipOverlay");
    }
    int compositeMosaic(int x, int y, int w, int h, int style, double, float, const std::string&)
    {
        return draw("compositeMosaic:" + std::to_string(style) + rect(x, y, w, h), "compositeMosaic");
    }
    int compositeMagnifier(int x, int y, int w, int h, const MagnifierModel&, float, OverlayPlacement)
    {
        return draw("compositeMagnifier:" + rect(x, y, w, h), "compositeMagnifier");
    }

protected:
    int draw(const std::string& entry, const std::string& op = {})
    {
        calls.push_back(entry);
        const std::string key = op.empty() ? entry : op;
        auto it = script.find(key);
        if (it != script.end() && !it->second.empty()) {
            const int rc = it->second.front();
            it->second.pop_front();
            return rc;
        }
        const auto a = always.find(key);
        return a == always.end() ? 0 : a->second;
    }
    void log(const std::string& entry)
    {
        if (recordSetters)
            calls.push_back(entry);
    }
    std::string name(const VideoFrameYuv420& f) const
    {
        const auto it = frameNames.find(&f);
        return it == frameNames.end() ? "copy" : it->second;
    }
    static std::string num(double v)
    {
        std::string s = std::to_string(v);
        s.erase(s.find_last_not_of('0') + 1);
        if (!s.empty() && s.back() == '.')
            s.pop_back();
        return s;
    }
    static std::string rect(int x, int y, int w, int h)
    {
        return "@" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + "x" + std::to_string(h);
    }
    static std::string size(int w, int h)
    {
        return std::to_string(w) + "x" + std::to_string(h);
    }
};

// The same with the preview backend's texture draw.
class RecordingPreviewBackend : public RecordingBackend {
public:
    int renderImageOverlayFromTexture(std::uint32_t texture, int x, int y, int w, int h, OverlayPlacement)
    {
        return draw("renderImageOverlayFromTexture:" + std::to_string(texture) + rect(x, y, w, h),
            "renderImageOverlayFromTexture");
    }
};

} // namespace kx::test
