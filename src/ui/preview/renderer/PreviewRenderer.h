#pragma once

// The renderer of the preview item. It lives on Qt's scene-graph render thread: synchronize
// copies what a frame needs out of the item, the view model and the editing session while the GUI
// thread is blocked; render composes the snapshot's layers through the preview compositor backend
// into an offscreen framebuffer and blits it, letterboxed, into the item's framebuffer. It never
// waits for a decoder: frames are requested in synchronize and taken from the provider's rings.

#include "core/media/VideoFrameYuv420.h"
#include "core/preview/VideoSlotPool.h"
#include "project/composition/CompositionFrame.h"
#include "proxy/PreviewRenderSize.h"
#include "render/compositor/CanvasBackgroundHelpers.h"
#include "render/compositor/ClipPlatePrimitives.h"
#include "render/compositor/ClipPlateRenderer.h"
#include "render/compositor/Compositor.h"
#include "render/compositor/LayerEffectPass.h"
#include "render/compositor/LayerStack.h"
#include "render/compositor/MatteFrame.h"
#include "render/compositor/PlatePool.h"
#include "render/compositor/QuickCompositorBackend.h"
#include "render/fx/AnimatedImageCache.h"
#include "render/geometry/LayerGeometry.h"
#include "render/photo/RgbaPremulImage.h"
#include "ui/preview/renderer/LayerClassification.h"
#include "ui/preview/renderer/PreviewFrameTelemetry.h"
#include "ui/preview/renderer/PreviewGlStartup.h"
#include "ui/preview/renderer/VideoFrameRequests.h"
#include "ui/preview/renderer/VideoSlotAssignment.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QQuickFramebufferObject>
#include <QSize>

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QOpenGLFramebufferObject;

namespace kx {

class EditorSession;
class IMediaSourceCache;
class PhotoPreviewCache;
class PreviewFrameProvider;
class PreviewViewModel;
class TextRasterizer;
namespace tpl {
class TitleTemplateCompositor;
}

// The canvas crop of the base layer (left, top, right, bottom, angle in degrees).
using BaseCrop = std::array<double, 5>;

// Draw scale mode (0 contain, 1 cover, 2 stretch) of a slice scale mode (1000, 1001, 1002).
std::int32_t drawScaleModeOf(std::int32_t sliceScaleMode);

// Where the compose target lands in the item: the whole viewport when the aspect ratios agree
// within 2 %, else the compose size fitted and centred (whole pixels, y down).
struct LetterboxFit {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t w = 0;
    std::int32_t h = 0;
    bool exact = false; // covers the viewport within a pixel: no band is cleared
};
LetterboxFit letterboxFit(int composeW, int composeH, int viewportW, int viewportH);

// Width a plain text is rasterised at for a canvas-space target width: the target scaled to the
// compose width, stepped up to a multiple of 64 and at least 640, never above the target (the
// target itself when the compose width is not below the canvas width).
int textRasterWidth(int targetW, int composeW, int canvasW);

// The YUV 4:2:0 version of a photo at a long-edge bound (0 = none); an empty frame is a failed
// conversion. `alpha` holds the alpha plane in its luma plane, empty for an opaque photo.
struct PhotoYuvEntry {
    VideoFrameYuv420 frame;
    std::int32_t edge = 0;
    VideoFrameYuv420 alpha;
    MatteFrame alphaMatte; // the same alpha as the effect stage reads it (rows packed); empty when opaque
};

// YUV versions by photo variant key, and the conversions under way; shared between the render
// thread and the conversion tasks (which may outlive the renderer).
struct PhotoYuvStore {
    std::mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<const PhotoYuvEntry>> entries;
    std::unordered_set<std::string> pending;
};

// Where one transition side lands on the canvas: its rectangle, the unrotated drawn size (0 when
// not given), the crop in the drawn picture's orientation and the crop rotation in radians.
struct TransitionSidePlace {
    LayerRect rect;
    std::int32_t unrotWidth = 0;
    std::int32_t unrotHeight = 0;
    std::array<float, 4> crop { 0.0f, 0.0f, 1.0f, 1.0f };
    float cropAngle = 0.0f;
};

// What one transition side paints into its plate, decided before the plate is acquired so that a
// plate still holding the same picture (same key) is reused.
struct TransitionSidePlan {
    enum Kind { None, Blank, Still, Video };
    Kind kind = None;
    const CompositionLayer* layer = nullptr;
    const VideoFrameYuv420* frame = nullptr;
    OverlayPlacement orientation {};
    RenderLayerItem item; // placed on the canvas; frame null for a still
    const RgbaPremulImage* raster = nullptr; // still only
    std::uint64_t contentKey = 0; // still only: the raster's content key
    std::uint64_t key = 0; // plate content key to acquire with (0 = always painted)
    bool background = false; // paint the layer's canvas background under it
};

class PreviewRenderer : public QQuickFramebufferObject::Renderer {
public:
    PreviewRenderer();
    ~PreviewRenderer() override;
    PreviewRenderer(const PreviewRenderer&) = delete;
    PreviewRenderer& operator=(const PreviewRenderer&) = delete;

    void render() override;
    QOpenGLFramebufferObject* createFramebufferObject(const QSize& size) override;
    void synchronize(QQuickFramebufferObject* item) override;

    // State that tests and diagnostics read on the render thread.
    GLCapability glCapability() const { return m_glCapability; }
    bool backendReady() const { return m_backendReady; }
    const PreviewFrameTelemetry& telemetry() const { return m_telemetry; }
    std::size_t textTextureCount() const { return m_textTextureSlots.size(); }

private:
    // OpenGL start-up.
    void ensureGlInitialized();
    void notifyGlUnsupported();
    void logPlatePoolInitFailure(const char* name, int planeW, int planeH, int plateW, int plateH, int rc);

    void syncSessionState(EditorSession* session);
    void postVideoFrameRequests(EditorSession* session, std::int64_t timeUs);
    void watchForPendingFrames(const FrameRequestBatch& batch);

    // Per-frame passes, in drawing order.
    void appendCanvasBase(LayerStack& stack, bool canvasBaseIsPhotoOrTransition, bool firstVideoNotMain,
        std::int64_t timeUs, int canvasW, int canvasH, RenderLayerItem& baseItem, BaseCrop& baseCrop,
        bool& baseIsClear);
    void appendPipVideos(LayerStack& stack, bool canvasBaseIsPhotoOrTransition, bool firstVideoNotMain,
        std::int64_t timeUs, int canvasW, int canvasH);
    void appendPhotos(
        LayerStack& stack, bool canvasBaseIsPhotoOrTransition, std::int64_t timeUs, int canvasW, int canvasH);
    void appendTexts(LayerStack& stack, int canvasW, int canvasH, int composeW, std::int64_t timeUs);
    void resolveBackground(LayerStack& stack, bool canvasBaseIsPhotoOrTransition, const RenderLayerItem& baseItem);
    void appendTransition(
        LayerStack& stack, int canvasW, int canvasH, int composeW, int composeH, int& slotA, int& slotB);
    void composeAndBlit(LayerStack& stack, int composeW, int composeH, int viewportW, int viewportH, int slotA,
        int slotB, const proxy::PreviewRenderSize& scale);

    // Photo sources of the photo and transition passes (never wait for a decode).
    const RgbaPremulImage* ensurePhotoRgba(const std::string& path, const std::map<std::string, std::string>& colorMap);
    const RgbaPremulImage* ensureAnimatedPhotoRgba(
        const std::string& uuid, const std::string& path, std::int64_t localTimeUs);
    // The YUV version at `edge` (0 = unbounded), or null while it is converted (asynchronous form)
    // or when it cannot be had; valid until the next frame.
    const VideoFrameYuv420* ensurePhotoYuv(
        const std::string& path, int edge, bool synchronous, const std::map<std::string, std::string>& colorMap);
    const PhotoYuvEntry* ensurePhotoYuvEntry(
        const std::string& path, int edge, bool synchronous, const std::map<std::string, std::string>& colorMap);
    void beginPhotoYuvFrame();
    // Drops every YUV version and retires every photo texture key (the photo cache changed).
    void resetPhotoSources();

    // Uploaded photo rasters keyed by content (see PreviewPhotoTextures.cpp).
    std::uint64_t photoContentKey(const std::string& path, const std::map<std::string, std::string>& colorMap,
        const RgbaPremulImage& raster) const;
    std::uint64_t animatedFrameContentKey(const std::string& path, int frameIndex, const RgbaPremulImage& raster) const;
    std::uint32_t rasterTextureFor(std::uint64_t key, const RgbaPremulImage& raster);
    void beginPhotoTextureFrame();
    void releasePhotoTextures();
    // Effect block of a photo with effects (drawn through a plate once its YUV version is ready).
    void attachPhotoEffect(
        std::size_t photoIndex, const PhotoLayerItem& photo, const CompositionLayer& layer, std::int64_t timeUs);
    void bakePhotoEffectPlates(LayerStack& stack, std::vector<int>& heldSlots);
    // Gives the effect block the photo's alpha plane; false when the block could not keep it.
    bool attachPhotoAlpha(PlateDrawParams& params, const PhotoYuvEntry& yuv, const CompositionLayer& layer);
    // Plate inputs of a video item (geometry, crop, opacity, blur, border, effect block, mask)
    // mapped to plate pixels; `subpixel` receives the exact rectangle when the item has one.
    ClipPlateInputs plateInputsFor(const RenderLayerItem& item, std::array<double, 4>& subpixel) const;

    // A side frame of the transition pass, held for its path within one window.
    struct HeldSideFrame {
        VideoFrameYuv420 frame;
        std::string path;
        std::int64_t windowStartUs = -1;
    };
    bool takeTransitionSideFrame(const CompositionLayer& layer, std::uint64_t slot, std::int64_t srcUs,
        HeldSideFrame& held, std::int64_t windowStartUs);
    // Transition sides baked into plates (PreviewTransitionSides.cpp).
    TransitionSidePlace placeTransitionSide(
        int sourceW, int sourceH, const CompositionLayer& layer, int canvasW, int canvasH) const;
    RenderLayerItem transitionSideItem(const VideoFrameYuv420& frame, const CompositionLayer& layer,
        const OverlayPlacement& orientation, int canvasW, int canvasH) const;
    TransitionSidePlan planTransitionSide(const VideoFrameYuv420* frame, const CompositionLayer* layer,
        const OverlayPlacement& orientation, int canvasW, int canvasH);
    std::uint64_t stillPlateKey(const TransitionSidePlan& plan) const;
    // 0 on success; -2 when the side has nothing to paint; else the failing draw's code.
    int paintTransitionSide(PlateSlot& plate, TransitionSidePlan& plan, CanvasBackgroundCache& backgroundCache);
    static ClipFilterSettings filterSettingsOf(const RenderLayerItem& item);
    // Acquires and paints both plates; on success sets the transition's plate pointers and leaves
    // the slots in slotA and slotB (released by composeAndBlit), else both are -1.
    void bakeTransitionPlates(LayerStackTransition& tr, const VideoFrameYuv420* frameA, const CompositionLayer* layerA,
        const OverlayPlacement& orientA, const VideoFrameYuv420* frameB, const CompositionLayer* layerB,
        const OverlayPlacement& orientB, int canvasW, int canvasH, int& slotA, int& slotB);

    void invalidateTextCaches();
    void beginTextTextureFrame();
    std::uint32_t acquireTextTexture(std::uint64_t key, const std::uint8_t* pixels, int width, int height);
    void releaseTextTextures();

    bool acquireSlotFrame(std::uint64_t slot, const CompositionLayer& layer, std::int64_t timeUs, bool strictSlot);
    float opacityFactorFor(const std::string& uuid) const;
    void fillLayerLook(RenderLayerItem& item, const CompositionLayer& layer) const;
    void bakePlates(LayerStack& stack, std::vector<int>& heldSlots);
    void blitToItem(int composeW, int composeH, int viewportW, int viewportH);
    void clearToBlack();

    // Frame target and view.
    std::unique_ptr<QOpenGLFramebufferObject> m_composeFbo;
    QSize m_fboSize;
    bool m_fboSized = false;
    QSize m_viewportSize;
    QPointer<PreviewViewModel> m_viewModel;
    QColor m_letterboxColor { 28, 30, 33, 255 };
    bool m_firstFrameLogged = false;

    // Copied session state.
    CompositionSnapshot m_snapshot;
    bool m_snapshotFresh = false;
    bool m_hasProject = false;
    QSize m_canvasSize { 1920, 1080 };
    bool m_alternatePlayback = false;
    bool m_paused = false;
    bool m_interactiveScrub = false;
    bool m_interactiveScrubForVideo = false;
    std::string m_maskPreviewDimUuid;
    std::string m_maskFullPreviewUuid;
    std::string m_editingTextSliceUuid;
    std::function<void()> m_requestPreviewRepaint;
    IMediaSourceCache* m_mediaSourceCache = nullptr;
    PreviewFrameProvider* m_frameProvider = nullptr;
    PhotoPreviewCache* m_photoPreviewCache = nullptr;

    // OpenGL state.
    GLCapability m_glCapability = GLCapability::Ok;
    bool m_backendReady = false;
    bool m_glInitFailed = false;

    // GPU composition (owned).
    QuickCompositorBackend m_backend;
    Compositor m_compositor;
    PlatePool m_platePool;
    ClipPlateRenderer m_plateRenderer;
    std::unique_ptr<GpuClipPlatePrimitives> m_plateFacade;
    VideoFrameYuv420 m_blackFrame;
    int m_plateSlotCount = 1;
    std::uint64_t m_fontGeneration = 0;
    std::shared_ptr<PlateDrawParams> m_canvasBaseParams;
    CanvasBackgroundCache m_backgroundCache;

    // Video slots.
    VideoSlotPool m_videoSlots;
    VideoSlotMap m_slotByUuid;
    DecodeLaneMap m_laneByUuid;
    std::vector<std::int32_t> m_slotQuarterTurns;
    std::int64_t m_slotEpoch = -1;
    bool m_holdPreviousFrame = false;
    std::int64_t m_holdStartMs = std::numeric_limits<std::int64_t>::min();
    std::int64_t m_lastPresentedVideoUs = -1;
    struct AlphaBuffer {
        std::vector<std::uint8_t> rgba;
        std::int32_t width = 0;
        std::int32_t height = 0;
    };
    std::unordered_map<std::string, AlphaBuffer> m_alphaFrameBuffers;
    std::unordered_set<std::string> m_alphaFramesInUse;
    std::unordered_set<std::string> m_missingSourceLogged;

    // Photo pass state: the compose bound of photo decodes, the last raster of each recoloured
    // photo (shown while a new colouring decodes) and the current frame of each animated photo.
    std::int32_t m_photoMaxDim = 0;
    struct KeptRaster {
        RgbaPremulImage image;
        std::uint64_t contentKey = 0; // content key of the raster it was copied from
    };
    struct AnimatedFrame {
        RgbaPremulImage image;
        std::string path;
        int frameIndex = -1;
    };
    std::unordered_map<std::string, KeptRaster> m_recolouredRgbaByUuid;
    std::unordered_map<std::string, AnimatedFrame> m_animatedRgbaByUuid;
    std::unordered_set<std::string> m_photoRepaintRequested;
    AnimatedImageCache m_animatedImageCache;
    std::shared_ptr<PhotoYuvStore> m_photoYuv = std::make_shared<PhotoYuvStore>();
    std::vector<std::shared_ptr<const PhotoYuvEntry>> m_photoYuvFrameRefs; // kept until the next frame
    std::unordered_set<std::string> m_photoYuvUsed; // variant keys asked for since the last frame
    std::uint64_t m_photoSourcesEpoch = 0;
    struct PhotoTexture {
        std::uint32_t texture = 0;
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::uint64_t lastUsedFrame = 0;
    };
    std::unordered_map<std::uint64_t, PhotoTexture> m_photoTextures;
    std::uint64_t m_photoTextureFrame = 0;
    // Photo layers drawn through their effect block this frame: the photo's index and the video
    // item its plate is painted from (by bakePlates).
    std::vector<std::pair<std::size_t, RenderLayerItem>> m_photoEffectItems;
    std::unordered_set<std::string> m_photoEffectAlphaLogged;

    // Transition pass state: the frames last taken for each side.
    HeldSideFrame m_transitionOutFrame;
    HeldSideFrame m_transitionInFrame;
    // The outgoing layer as last seen while its clip played, frozen for the rest of the window
    // once the clip has ended; the canvas-background caches of both sides.
    struct HeldSideLayer {
        CompositionLayer layer;
        std::int64_t windowStartUs = -1;
    };
    HeldSideLayer m_transitionOutLayer;
    CanvasBackgroundCache m_transitionOutBackground;
    CanvasBackgroundCache m_transitionInBackground;

    // Text pass state: plain text rasters, composed title templates, the animated images that
    // templates embed, and pixels the frame owns when the caches could evict them mid-frame.
    std::unique_ptr<TextRasterizer> m_textRasterizer;
    std::unique_ptr<tpl::TitleTemplateCompositor> m_titleCompositor;
    AnimatedImageCache m_templateImageCache;
    std::vector<std::vector<std::uint8_t>> m_textFramePixels;
    // Canvas-size decoration images (title types 18, 19, 20) and the visible parts of rasters too
    // large for a texture, made by one text pass and kept until the next.
    std::vector<QImage> m_knockoutImages;
    std::vector<QImage> m_frameOverlayImages;
    std::vector<QImage> m_barOverlayImages;
    std::vector<std::vector<std::uint8_t>> m_croppedTextRasters;
    struct TextTextureSlot {
        std::uint32_t texture = 0;
        std::uint64_t key = 0;
        std::int32_t width = 0;
        std::int32_t height = 0;
        bool valid = false;
        bool usedThisFrame = false;
    };
    static constexpr std::size_t kTextTextureSlots = 16;
    std::vector<TextTextureSlot> m_textTextureSlots;

    // Layer classification output (cleared, not freed, each frame).
    ClassifiedLayers m_layers;

    // Bookkeeping.
    proxy::GpuPreviewHint m_tierState;
    PlatePoolLogLimiter m_platePoolLogLimiter;
    std::uint64_t m_syncCount = 0;
    std::int64_t m_lastSyncUs = 0;
    PreviewFrameTelemetry m_telemetry;
};

} // namespace kx
