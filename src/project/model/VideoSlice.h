#pragma once

#include "project/model/Cutout.h"
#include "project/model/Effects.h"
#include "project/model/Filter.h"
#include "project/model/FrameSvgInfo.h"
#include "project/model/Keyframe.h"
#include "project/model/MagnifierMosaic.h"
#include "project/model/Mask.h"
#include "project/model/MediaInfo.h"
#include "project/model/SectionPin.h"
#include "project/model/SliceLook.h"
#include "project/model/Speed.h"
#include "project/model/Transition.h"
#include "project/model/VoiceChange.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kx {

struct CompositionLayer;

// Zoom motion of a slice (values of VideoSlice::mZoomType).
enum class ZoomType : std::int32_t {
    None = 1000,
    ZoomOut = 1001,
    ZoomIn = 1002,
    TranslateToLeft = 1003,
    TranslateToRight = 1004,
    TranslateToTop = 1005,
    TranslateToBottom = 1006,
};

constexpr std::int32_t toInt(ZoomType t)
{
    return static_cast<std::int32_t>(t);
}

// Blend mode of a slice or text layer: 0 is normal, 1..15 are the compositor's other modes.
enum class BlendMode : std::int32_t {
    Normal = 0,
    Darken = 1,
    Multiply = 2,
    ColorBurn = 3,
    Lighten = 4,
    Screen = 5,
    ColorDodge = 6,
    Overlay = 7,
    SoftLight = 8,
    HardLight = 9,
    Difference = 10,
    Exclusion = 11,
    Hue = 12,
    Saturation = 13,
    Color = 14,
    Luminosity = 15,
};

inline constexpr std::int32_t kBlendModeCount = 16;
constexpr std::int32_t toInt(BlendMode m)
{
    return static_cast<std::int32_t>(m);
}

// Scale modes of VideoSlice::scaleMode.
namespace scale_mode {
inline constexpr std::int32_t Fit = 1000;
inline constexpr std::int32_t Fill = 1001;
inline constexpr std::int32_t Overlay = 1002; // default placement of an overlay
} // namespace scale_mode

// A video, photo, blank, magnifier or mosaic slice of the main track or an overlay lane.
// Timeline: [startTimeUs, startTimeUs + displayDurationUs). Source window: [beginUs, endUs).
struct VideoSlice {
    std::string uuid;
    std::int64_t beginUs = 0;
    std::int64_t endUs = 0;
    std::int64_t displayDurationUs = 0;
    std::int64_t durationUsWithSpeed = 0;
    std::int64_t startTimeUs = 0;
    std::int32_t laneIndex = 0;
    bool lanePinned = false;
    bool isGap = false;
    double mSpeed = 1.0;
    double volume = 1.0; // linear
    double opacity = 1.0;
    bool audioMuted = false;
    bool denoiseEnabled = false;
    std::int32_t denoiseLevel = 1;
    std::int64_t fadeInIntervalUs = 0;
    std::int64_t fadeOutIntervalUs = 0;
    bool isFlip = false;
    bool isMirror = false;
    bool isReverse = false;
    bool lockedInEditor = false;
    bool manualLocked = false;
    std::int32_t scaleMode = scale_mode::Fill;
    BlendMode blendMode = BlendMode::Normal;
    std::int32_t representationType = 0;
    std::int32_t fillCropMode = 0;
    bool fillingHighlight = false;
    bool fillDisableChangeFrame = false;
    VideoSliceSourceRecord mediaInfo;
    TransitionModel transition;
    KeyframeContext keyframeContext;
    BackgroundModel backgroundModel;
    CanvasModel canvasModel;
    SliceTransform transform;
    std::int32_t mZoomType = toInt(ZoomType::None);
    std::int64_t transitionSliceId = 0;
    std::int32_t borderWidth = 0;
    std::uint32_t borderColor = kOpaqueWhiteArgb; // AARRGGBB
    BlurState blurModel;
    CropRectF mCropRectF;
    MaskModel mask;
    MosaicModel mosaic;
    MagnifierModel magnifier;
    std::string opaqueIosFrameMask;
    std::string opaqueIosConstraints;
    std::string opaqueIosParentGroup;
    std::string opaqueIosStickerGroup;
    std::string opaqueIosAutoLayout;
    bool isAspectWithIdentityScaleMode = false;
    std::string aspectScaleToMode;
    ReverseInfo reverseInfo;
    std::string extractedAudioUuid; // set once the sound was extracted to an audio item
    std::optional<FilterState> filter;
    std::vector<FxParameters> fxParametersArray;
    std::optional<AiEffectInfo> aiEffectInfo;
    std::optional<AnimatorParameters> animatorParameters;
    std::optional<ChromaState> chroma;
    std::optional<CutoutState> videoCutoutInfo;
    std::optional<CutoutStrokeState> stroke;
    std::optional<PhotoCutoutState> photoCutout;
    std::optional<CutoutStrokeState> photoCutoutStroke;
    std::vector<SpeedPoint> speedPoints; // empty: constant speed mSpeed
    std::optional<VoiceChangeParams> voiceChangeParams;
    std::int32_t voiceEffect = 0;
    std::int32_t curveSpeedPresetType = 0;
    std::string audioTimePitch;
    double bgmVolume = 1.0;
    bool dontKeepRatio = false;
    double lockedRatio = 0.0;
    std::string componentJSON;
    std::int64_t freezeTimeUs = 0;
    std::string imageRemoveBgMaskPath;
    std::string draftDirPath;
    float zoomIntensity = 1.0f;
    std::int32_t rotation = 0; // quarter turns
    std::string svgColorMap; // opaque JSON text
    std::string videoSRParams;
    std::string videoFIParams;
    std::string svgEditorInfo;
    FrameSvgInfo frameSVGInfo;
    bool isVisibleComponent = false;
    std::string frameStrokeInfo;
    // Raw texts of keys that also have a structured reading, kept so unknown members survive.
    std::string magnifierRaw;
    std::string mosaicRaw;
    std::string frameSVGInfoRaw;
    std::string videoCutoutInfoRaw;
    std::string strokeRaw;

    // ---- Run time only (never written to the project file) ----
    // Section pin (see SectionPin).
    std::int32_t pinStartSec = SectionPin::kNone;
    std::int64_t pinStartFt = 0;
    std::int32_t pinEndSec = SectionPin::kNone;
    std::int64_t pinEndFt = 0;
    std::string mockupOverlayPath; // decoration drawn above the slice
    std::string mockupUnderlayPath; // decoration drawn below the slice
    bool filterPreviewDisabled = false;
    // Mute state and volume to give back when reverse playback is switched off again.
    bool reverseSavedAudioMuted = false;
    double reverseSavedVolume = 1.0;

    // Timeline end (exclusive).
    std::int64_t timelineEndUs() const { return startTimeUs + displayDurationUs; }
    // End of the used source window: endUs, or - when endUs is not after beginUs - the media
    // duration, never before beginUs (so the window is empty rather than negative).
    std::int64_t sourceEndUs() const
    {
        if (endUs > beginUs) {
            return endUs;
        }
        return mediaInfo.durationUs > beginUs ? mediaInfo.durationUs : beginUs;
    }
    // Speed with the guard readers apply: 0 or less counts as 1.
    double effectiveSpeed() const { return mSpeed > 0.0 ? mSpeed : 1.0; }
    std::int32_t mediaType() const { return mediaInfo.type; }
    bool hasSpeedCurve() const { return !speedPoints.empty(); }
    bool hasCutout() const { return videoCutoutInfo.has_value(); }
    bool hasAiEffect() const { return aiEffectInfo.has_value(); }

    // Source and thumbnail paths under the names some callers use.
    const std::string& assetPath() const { return mediaInfo.imagePath; }
    const std::string& thumbPath() const { return mediaInfo.imagePreviewPath; }
    // Quarter turns under the other name some callers use.
    std::int32_t rotation90Step() const { return rotation; }
    std::int32_t& rotation90Step() { return rotation; }

    // What an animated slice looks like at timeline time timelineTimeUs, written into its layer;
    // defined with the composition helpers.
    static void evaluateAnimationAt(CompositionLayer& layer, std::int64_t timelineTimeUs);

    bool operator==(const VideoSlice&) const = default;
};

} // namespace kx
