#pragma once
// A thin compositor backend over the real drawing layer, for pixel tests: the canvas clear, the
// per-draw setters, full-canvas and in-rectangle frame draws and picture overlays (the colour wash
// among them) go to a GpuRasterPrimitive drawing into an offscreen target; every other operation is
// only recorded (see unhandledDraws) and answers 0 like the recording backend.
//
// Needs a current GL context and an initialised primitive; the target stays bound between draws.
#include "render/compositor/RecordingBackend.h"

#include "render/gpu/GpuRasterPrimitive.h"
#include "support/EglContext.h"

#include <glad/gl.h>

#include <set>
#include <string>
#include <vector>

namespace kx::test {

class GpuRasterBackend : public RecordingBackend {
public:
    GpuRasterBackend(GpuRasterPrimitive& primitive, const OffscreenTarget& target)
        : m_primitive(primitive)
        , m_target(target)
    {
        width = target.width();
        height = target.height();
    }

    // Draw operations this backend passed to the recorder only (not drawn on the target).
    std::vector<std::string> unhandledDraws() const
    {
        static const std::set<std::string> drawn { "renderClear", "renderFrameBlurred", "renderFrameOverlayBlurred",
            "renderImageOverlay", "renderImageOverlayBlurred" };
        std::vector<std::string> out;
        for (const std::string& c : draws())
            if (drawn.count(c.substr(0, c.find(':'))) == 0)
                out.push_back(c);
        return out;
    }

    void setCanvasBackground(const CanvasBackground& bg)
    {
        RecordingBackend::setCanvasBackground(bg);
        m_background = bg;
    }
    void setOpacity(float o)
    {
        RecordingBackend::setOpacity(o);
        m_primitive.setNextOpacity(o);
    }
    void setSrcRect(float x0, float y0, float x1, float y1)
    {
        RecordingBackend::setSrcRect(x0, y0, x1, y1);
        m_primitive.setNextSrcRect(x0, y0, x1, y1);
    }
    void setCropAngle(float a)
    {
        RecordingBackend::setCropAngle(a);
        m_primitive.setNextCropAngle(a);
    }
    void setQuadRect(double x, double y, double w, double h)
    {
        RecordingBackend::setQuadRect(x, y, w, h);
        m_primitive.setNextSubpixelRect(x, y, w, h);
    }

    // Solid backgrounds only: the colour's RGB bytes as 0x..RRGGBB, opaque.
    int renderClear()
    {
        draw("renderClear");
        clearToBackground();
        return 0;
    }
    // The full-canvas base paints the background itself, then the frame fitted to the canvas.
    int renderFrameBlurred(const VideoFrameYuv420& f, int sm, OverlayPlacement placement, int blurType, double amount,
        double cx, double cy)
    {
        RecordingBackend::renderFrameBlurred(f, sm, placement, blurType, amount, cx, cy);
        if (blurType > 0)
            return kDrawUnavailable;
        clearToBackground();
        return m_primitive.drawYuvFullscreen(f, sm, width, height, placement);
    }
    int renderFrameOverlayBlurred(const VideoFrameYuv420& f, int sm, int x, int y, int w, int h,
        OverlayPlacement placement, int blurType, double amount, double cx, double cy)
    {
        RecordingBackend::renderFrameOverlayBlurred(f, sm, x, y, w, h, placement, blurType, amount, cx, cy);
        if (blurType > 0)
            return kDrawUnavailable;
        m_target.bind();
        return m_primitive.drawYuvOverlay(f, sm, x, y, w, h, width, height, placement);
    }
    int renderImageOverlay(
        const std::uint8_t* px, int iw, int ih, int x, int y, int w, int h, OverlayPlacement placement)
    {
        RecordingBackend::renderImageOverlay(px, iw, ih, x, y, w, h, placement);
        m_target.bind();
        return m_primitive.drawRgbaPremulOverlay(px, iw, ih, x, y, w, h, width, height, placement);
    }
    int renderImageOverlayBlurred(const std::uint8_t* px, int iw, int ih, int x, int y, int w, int h,
        OverlayPlacement placement, int blurType, double amount, double cx, double cy)
    {
        RecordingBackend::renderImageOverlayBlurred(px, iw, ih, x, y, w, h, placement, blurType, amount, cx, cy);
        if (blurType > 0)
            return kDrawUnavailable;
        m_target.bind();
        return m_primitive.drawRgbaPremulOverlay(px, iw, ih, x, y, w, h, width, height, placement);
    }

private:
    void clearToBackground()
    {
        m_target.bind();
        glViewport(0, 0, width, height);
        const std::uint32_t c = m_background.colour;
        glClearColor(static_cast<float>((c >> 16) & 0xFF) / 255.0f, static_cast<float>((c >> 8) & 0xFF) / 255.0f,
            static_cast<float>(c & 0xFF) / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    GpuRasterPrimitive& m_primitive;
    const OffscreenTarget& m_target;
    CanvasBackground m_background;
};

} // namespace kx::test
