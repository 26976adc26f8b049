// Canvas background of an export frame: the base layer's background settings resolved once per
// frame through the shared background preparation (solid, gradient, image, or the base picture
// itself blurred), with the base's orientation and filter going along.

#include "export/ExportFrameAssembly.h"

#include "export/ExportInternal.h"

#include <algorithm>

namespace kx {

void ExportFrameAssembler::resolveBackground(int baseIndex, int photoBaseIndex, LayerStack& stack)
{
    const int sourceIndex = baseIndex >= 0 ? baseIndex : photoBaseIndex;
    if (sourceIndex < 0)
        return; // no video and no canvas-forming photo: the canvas stays black
    const ExportSegment& seg = segmentAt(sourceIndex);
    const BackgroundModel& model = seg.backgroundModel;

    const VideoFrameYuv420* live = nullptr;
    const std::uint8_t* rgba = nullptr;
    std::int32_t rgbaW = 0;
    std::int32_t rgbaH = 0;
    std::int64_t frameKey = -1;
    if (baseIndex >= 0 && !stack.videos.empty()) {
        live = stack.videos.front().frame;
        frameKey = m_slots.ptsAt(static_cast<std::uint64_t>(baseIndex)).value_or(-1);
    } else if (!stack.photos.empty() && stack.photos.front().canvasBase) {
        rgba = stack.photos.front().pixels;
        rgbaW = stack.photos.front().imageWidth;
        rgbaH = stack.photos.front().imageHeight;
    }
    CanvasBackground bg = prepareCanvasBackground(m_backgroundCache, model.type,
        static_cast<std::uint32_t>(model.color), model.blurRadius, model.imagePath, model.gradientId, live, rgba, rgbaW,
        rgbaH, frameKey, seg.sourcePath.c_str());

    const int q = ((seg.rotation90Step % 4) + 4) % 4;
    const bool odd = (q % 2) == 1;
    bg.placement.flipX = odd ? seg.flip : seg.mirror;
    bg.placement.flipY = odd ? seg.mirror : seg.flip;
    bg.placement.rotationDeg = static_cast<float>(q * 90 + seg.transform.rotationDeg);
    bg.placement.quarterTurns = q;
    const detail::FilterUniforms f = detail::filterUniformsOf(seg);
    bg.filterEnabled = f.enabled;
    bg.filterId = f.filterId;
    bg.filterIntensity = f.intensity;
    std::copy(f.values.begin(), f.values.begin() + 12, bg.filterAdjust.begin());
    std::copy(f.values.begin() + 12, f.values.end(), bg.filterHsl.begin());
    // Points into the configuration's segment, which outlives the frame.
    bg.lutPath = m_config.segments[static_cast<std::size_t>(sourceIndex)].lutPath.c_str();
    stack.canvasBackground = bg;
}

} // namespace kx
