#pragma once

// Per-frame layer assembly of an export: the segments active at an output time become one
// LayerStack -- the main-track base (with a between-clips transition drawn from both decoded
// frames), picture-in-picture videos and photos placed by their transforms, rasterised texts, and the colour
// wash of head and tail transitions. Owns the decoded frames and text rasters the stack points
// at, so a stack stays valid until the next call. One instance per export run, one thread.

#include "core/media/VideoFrameYuv420.h"
#include "core/preview/VideoSlotPool.h"
#include "export/ExportConfig.h"
#include "render/compositor/CanvasBackgroundHelpers.h"
#include "render/compositor/ClipPlatePrimitives.h"
#include "render/compositor/LayerEffectPass.h"
#include "render/compositor/LayerStack.h"
#include "render/fx/AnimatedImageCache.h"
#include "render/geometry/LayerGeometry.h"
#include "render/photo/RgbaPremulImage.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kx {

class IMediaSourceCache;
class OffscreenRenderer;
class TextRasterizer;
struct RasterizedText;
namespace tpl {
class TitleTemplateCompositor;
}

// The cutout matte decoded for one segment: kept while the segment's uuid and matte path stay.
struct MatteSlot {
    VideoFrameYuv420 frame;
    std::string uuid;
    std::string path;

    // Keeps the slot when it already serves this uuid and path; otherwise empties it for them.
    void reset(const std::string& forUuid, const std::string& forPath);
};

class ExportFrameAssembler {
public:
    // `cache`, `rasterizer` and `titles` are borrowed for the assembler's life; without a title
    // compositor, title-template texts are left out.
    ExportFrameAssembler(const ExportConfig& config, IMediaSourceCache& cache, TextRasterizer* rasterizer,
        tpl::TitleTemplateCompositor* titles = nullptr);

    // Fills `stack` for output time t. Returns the number of layers that could not be drawn
    // because their source gave no frame (the frame is still composed without them), or -1 when
    // a source that gave frames earlier in this run fails now (failedPath() names it).
    int assemble(std::int64_t t, LayerStack& stack);
    const std::string& failedPath() const { return m_failedPath; }

    // Time spent decoding in the last assemble call (nanoseconds).
    std::int64_t lastDecodeNs() const { return m_lastDecodeNs; }

    // The renderer whose plate pool takes the frame's clip plates (effect passes, cutouts,
    // transition sides, blended texts); without one, or before its pool is ready, every layer is
    // drawn directly by the compositor. The plates stay taken until the renderer's
    // releaseFramePlates, after the frame is composed.
    void setRenderer(OffscreenRenderer* renderer) { m_renderer = renderer; }

    // Source time where the segment's cutout matte starts (from the matte's file name), or -1
    // without a cutout matte or with a name that does not parse. Computed once per segment.
    std::int64_t matteStartFor(int segmentIndex);

private:
    const VideoFrameYuv420* frameFor(int segmentIndex, std::int64_t t);
    // The segment at index i as evaluated for the current frame.
    const ExportSegment& segmentAt(int i) const;
    void placeOverlay(
        const ExportSegment& seg, const VideoFrameYuv420& frame, int pipIndex, RenderLayerItem& item) const;
    bool addText(const ExportSegment& seg, LayerStack& stack);
    // Title templates and the canvas decorations of texts (ExportFrameTexts.cpp).
    bool addTitleTemplate(const ExportSegment& seg, std::int64_t t, LayerStack& stack);
    // True when the decoration takes the place of the plain text item.
    bool addTextDecoration(
        const ExportSegment& seg, const RasterizedText& raster, const TextLayerItem& textItem, LayerStack& stack);
    const std::uint8_t* keepPixels(std::vector<std::uint8_t> pixels);
    const RgbaPremulImage* photoFor(const ExportSegment& seg);
    bool addPhoto(const ExportSegment& seg, bool base, int pipIndex, LayerStack& stack);
    // A picture-in-picture video whose frame carries an alpha plane, as a straight RGBA overlay
    // (not when it needs its clip plate); false when it stays a video layer.
    bool addAlphaOverlay(
        const ExportSegment& seg, const VideoFrameYuv420& frame, const RenderLayerItem& item, LayerStack& stack);
    void applyTransition(std::int64_t t, int baseIndex, LayerStack& stack);
    // Head or tail of the base clip against the canvas base frame (ExportFramePlates.cpp).
    void applyEdgeTransition(const TransitionSpan& span, double p, std::int64_t t, int baseIndex, LayerStack& stack);
    // The base video's layer: look, fit and, when its geometry needs it, its laid-out rectangle.
    RenderLayerItem baseItemFor(const ExportSegment& seg, const VideoFrameYuv420& frame) const;

    // Clip plates (ExportFramePlates.cpp). The effect pass of a layer at t, or null when the
    // segment has none or it does nothing at t.
    std::shared_ptr<PlateDrawParams> buildEffectItem(
        const ExportSegment& seg, const RenderLayerItem& item, std::int64_t t) const;
    // The cutout block of a video layer, its matte decoded into `slot` for the frame's time.
    ClipCutoutSettings prepareCutout(const ExportSegment& seg, const VideoFrameYuv420* frame, MatteSlot& slot);
    // Paints a video layer (or a transition side) into a plate; null when it could not.
    PlateSlot* paintItemPlate(const RenderLayerItem& item, int segmentIndex);
    // Paints the transition sides; true when both plates were made.
    bool paintSidePlates(LayerStackTransition& tr, int indexA, int indexB, std::int64_t t);
    // Plates of the base, the other videos, photos with an effect pass and blended texts.
    void bakePlates(std::int64_t t, LayerStack& stack);
    const VideoFrameYuv420* photoYuvFor(const ExportSegment& seg);
    bool platesReady() const;
    // The canvas background of the frame, from the base video's settings and picture, or from the
    // canvas-forming photo's (ExportFrameBackground.cpp).
    void resolveBackground(int baseIndex, int photoBaseIndex, LayerStack& stack);

    const ExportConfig& m_config;
    IMediaSourceCache& m_cache;
    TextRasterizer* m_rasterizer = nullptr;
    tpl::TitleTemplateCompositor* m_titles = nullptr;
    AnimatedImageCache m_templateImages; // pictures and animations inside title templates
    std::vector<TextLayerItem> m_decorations; // canvas decorations of this frame, under every text
    VideoSlotPool m_slots; // one slot per segment index
    VideoFrameYuv420 m_black; // base of frames without a main-track video
    std::map<int, ExportSegment> m_evaluated; // animated segments of the current frame
    std::map<std::string, RgbaPremulImage> m_photos; // decoded stills by path (empty: failed)
    RgbaPremulImage m_elementStandIn; // picture of a mosaic or magnifier element without one
    std::vector<bool> m_delivered; // per segment index: a frame was decoded in this run
    std::string m_failedPath;
    std::vector<std::vector<std::uint8_t>> m_textPixels;
    std::int64_t m_lastDecodeNs = 0;
    CanvasBackgroundCache m_backgroundCache;
    OffscreenRenderer* m_renderer = nullptr;
    std::vector<int> m_videoSegments; // segment index of each stack.videos entry (-1: black)
    std::vector<int> m_photoSegments; // segment index of each stack.photos entry
    std::vector<std::int64_t> m_matteStarts; // per segment index; kMatteStartUnknown until computed
    std::vector<MatteSlot> m_matteSlots; // per segment index
    std::map<std::string, VideoFrameYuv420> m_photoYuv; // stills with an effect pass, by path
};

// True when a clip's own look would be lost by mixing its raw decoded frame: a chroma key, or a
// transform, crop, border or blur off their defaults.
bool segmentNeedsPlate(const ExportSegment& seg);

// The segment as it stands at output time t: its keyframes (from its keyframe origin, over its
// keyframe span), its in and out animation presets (opacity) and the main track's zoom motion
// (crop) evaluated on the model's layer functions; placement, crop and opacity change.
ExportSegment evaluateSegmentAt(const ExportSegment& segment, std::int64_t t);
// The model's slice transform as the layer geometry takes it.
LayerTransform exportLayerTransform(const SliceTransform& s);

// True when evaluateSegmentAt can change the segment at some time.
bool segmentIsAnimated(const ExportSegment& segment);

// The canvas rectangle of a picture-in-picture video (w x h frame content) at overlay index
// `pipIndex`, before rotation: the transform applied to its automatic placement.
IntRect exportOverlayRect(const ExportSegment& seg, int contentW, int contentH, int pipIndex, int canvasW, int canvasH);
// The same rectangle unrounded (drawn with sub-pixel precision when not rotated).
LayerRectF exportOverlayRectF(
    const ExportSegment& seg, int contentW, int contentH, int pipIndex, int canvasW, int canvasH);

} // namespace kx
