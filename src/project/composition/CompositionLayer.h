#pragma once

// One render layer of a page: a video, photo, audio or text item flattened into everything the
// preview, the export and the audio mixer need to decode, time-map, place, filter and mix it.
// Built by buildAllLayers from the page; composition copies layers into frames and evaluates the
// copies at the frame's time (keyframes, animation presets, text animation, zoom).
//
// Field names follow the export's reading of the layer where it names one (mSpeed, isReverse,
// isMirror, isFlip, rotation, voiceEffect, blurModel, backgroundModel, mCropRectF, ...); the
// other fields carry the names of the other readers (sourcePath, startUs/endUs,
// sourceInUs/sourceOutUs, zOrder, isClear, ...).

#include "project/composition/LayerRecords.h"
#include "project/model/Effects.h"
#include "project/model/Filter.h"
#include "project/model/Keyframe.h"
#include "project/model/MagnifierMosaic.h"
#include "project/model/Mask.h"
#include "project/model/SliceLook.h"
#include "project/model/Speed.h"
#include "project/model/SubtitleItem.h"
#include "project/model/Transition.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kx {

class SpeedCurveMap;
struct CompositionFrame;

namespace layer_kind {
inline constexpr std::int32_t Video = 0;
inline constexpr std::int32_t Photo = 1; // photos, blank fillers, mosaic and magnifier slices
inline constexpr std::int32_t Audio = 2;
inline constexpr std::int32_t Text = 3;
} // namespace layer_kind

struct CompositionLayer {
    // ---- Identity ----
    std::int32_t kind = layer_kind::Video;
    std::string uuid; // the slice's or item's uuid
    std::string sourcePath; // media file to decode (UTF-8); empty for text layers
    bool isClear = false; // shows no picture of its own: blank fillers, gaps, the "clear.png" spacer
    bool isAnimated = false; // an animated image
    std::map<std::string, std::string> svgColorMap; // colour substitutions of an SVG photo
    std::int64_t loopLengthUs = 0; // media length of a GIF source; source times wrap at it
    std::int32_t mediaType = 0; // media type code of the slice, 0 for items without one

    // ---- Timing ----
    std::int64_t startUs = 0; // timeline, half-open [startUs, endUs)
    std::int64_t endUs = 0;
    std::int64_t sourceInUs = 0; // window in the media file
    std::int64_t sourceOutUs = 0;
    double mSpeed = 1.0; // constant speed; 0 or less counts as 1
    std::vector<SpeedPoint> speedPoints; // non-empty: a speed curve replaces mSpeed
    bool isReverse = false;
    ReverseTimeMap bakedReverseGrid; // set when the layer was pointed at a baked reversed copy

    // ---- Placement ----
    std::int32_t zOrder = 0; // 0 main track; overlays track order + lane (at most 1000); text above
    bool isMainTrack = false;
    bool isMainTrackPhoto = false; // a main-track photo that forms the canvas
    std::int32_t pipBaseRectVersion = 1;
    std::int32_t scaleMode = 1001;
    std::int32_t sourceWidth = 0;
    std::int32_t sourceHeight = 0;
    std::int64_t gopUs = 0;
    double sourceFps = 0.0;
    std::int32_t rotation = 0; // quarter turns, any sign
    bool isMirror = false;
    bool isFlip = false;
    SliceTransform transform;
    CropRectF mCropRectF;
    LayerAnimationState animState;

    // ---- Look ----
    float opacity = 1.0f;
    std::int32_t blendMode = 0;
    std::int32_t borderWidth = 0;
    std::uint32_t borderColor = kOpaqueWhiteArgb;
    BlurState blurModel { 0, 0.0, 0.5, 0.5 };
    MaskModel mask;
    MaskModel secondMask; // mosaic region of a photo, typing mask of a text layer, wipe of an animation
    bool mosaicEnabled = false;
    MosaicModel mosaic;
    bool magnifierEnabled = false;
    MagnifierModel magnifier;
    bool filterEnabled = false;
    std::int64_t filterId = 0;
    std::string filterImagePath; // resolved by the editing session from the filter catalogue
    std::string lutPath;
    std::string filterName;
    std::string filterExtraAdjust; // JSON text of list entries the program does not know
    float filterIntensity = 1.0f;
    std::array<float, FilterAdjustments::kCount> filterAdjust {}; // 12 named values, then 24 colour values
    bool filterAdjustActive = false;
    bool filterPreviewDisabled = false; // keyframes leave the filter alone while set
    bool chromaEnabled = false;
    std::array<float, 5> chroma {}; // red, green, blue (0..1), intensity, spill
    bool cutoutEnabled = false;
    // feather, expand, outline type, outline size, outline distance, outline red, green, blue, alpha
    std::array<float, 9> cutout { 0.f, 0.f, 0.f, 0.f, 0.f, 1.f, 1.f, 1.f, 1.f };
    BackgroundModel backgroundModel;
    std::vector<FxParameters> fxParametersArray;
    std::optional<AiEffectInfo> aiEffectInfo;
    std::string mockupOverPath;
    std::string mockupUnderPath;
    std::int32_t mZoomType = 1000; // main-track slices only
    float zoomIntensity = 1.0f;
    AnimatorParameters animatorParameters; // overlays and text items; zero on the main track
    TransitionModel transition; // the slice's transition record, carried for the renderers
    KeyframeContext keyframeContext;

    // ---- Audio ----
    float volume = 1.0f;
    float gain = 1.0f;
    bool muted = false;
    bool denoiseEnabled = false;
    std::int32_t denoiseLevel = 1;
    std::int32_t voiceEffect = 0;
    float voiceEffectVolume = 1.0f; // set by the editing session from the voice-effect catalogue
    std::string voiceEffectText;
    std::int64_t fadeInUs = 0;
    std::int64_t fadeOutUs = 0;
    bool declickIn = true; // cleared where the layer seamlessly continues an earlier one
    bool declickOut = true;
    std::string voiceFxShareFromUuid; // uuid of the layer whose voice-effect state this one continues
    std::string voiceChangeAudioPath; // replacement audio of a voice change covering the window
    std::int64_t voiceChangeOriginUs = 0; // source time at which that file begins
    std::int64_t voiceChangeSourceStartUs = 0;
    std::int64_t voiceChangeSourceEndUs = 0;
    bool voiceChangeReversed = false;

    // ---- Text ----
    std::string content;
    TextLayerStyle textStyle;
    std::vector<StyledTextRun> styledRuns;
    std::optional<SubtitleAnimationModel> subtitleAnimation;
    std::string titleTemplateMd5;
    std::vector<std::string> titleTemplateTexts;
    std::string titleTemplateJSON;
    bool knockout = false;
    std::uint32_t decorationColor = 0;

    // Time map of the speed curve, built with the layer; rebuilt on the fly when speedPoints or
    // the source window no longer match it. Shared between copies; never changed once built.
    std::shared_ptr<const SpeedCurveMap> speedCurveMap;

    // ---- Queries ----
    bool hasSpeedCurve() const { return !speedPoints.empty(); }
    bool containsTime(std::int64_t t) const { return startUs <= t && t < endUs; }
    std::int64_t sourceSpanUs() const { return sourceOutUs - sourceInUs; }
    // Drawn kinds: video, text, and photos that show a picture.
    bool isVisual() const;

    // Pointers to the visual layers, in list order; valid while the list (or frame) lives.
    static std::vector<const CompositionLayer*> collectVisualLayers(const std::vector<CompositionLayer>& layers);
    static std::vector<const CompositionLayer*> collectVisualLayers(const CompositionFrame& frame);

    // ---- Time math (pure) ----

    // Source time shown at timeline time t. With a speed curve the curve map gives the offset o
    // (end - o reversed, start + o otherwise; no wrapping). Otherwise the offset is (t - startUs)
    // times the speed, truncated, added to sourceInUs or taken from sourceOutUs when reversed; a
    // forward result at or past the end wraps to start + (r - start) mod span and a reversed result
    // before the start to end - (start - r) mod span; last, a result at or above a positive loop
    // length is taken modulo it.
    std::int64_t sourceTimeUs(std::int64_t t) const;
    static std::int64_t sourceTimeUs(const CompositionLayer& layer, std::int64_t t) { return layer.sourceTimeUs(t); }

    // Speed over a source window of that length: the curve's mean speed with a curve, else the
    // constant speed (1 when not positive).
    double speedAt(std::int64_t sourceSpanUs) const;
    static double speedAt(const CompositionLayer& layer, std::int64_t sourceSpanUs)
    {
        return layer.speedAt(sourceSpanUs);
    }

    // Speed at timeline time t: the constant speed (1 when not positive); with a curve, 1 when
    // the source span is not positive, else the map's rate at t - startUs.
    double speedFactorAt(std::int64_t t) const;
    static double speedFactorAt(const CompositionLayer& layer, std::int64_t t) { return layer.speedFactorAt(t); }
    double speedAtUs(std::int64_t t) const { return speedFactorAt(t); }
    static double speedAtUs(const CompositionLayer& layer, std::int64_t t) { return layer.speedFactorAt(t); }

    // min(t, endUs - 1) for a layer of positive length, else t.
    std::int64_t clampToEndUs(std::int64_t t) const;

    // Lower bound of the preroll request of an incoming clip whose matte starts at matteStartUs
    // (-1 when none): sourceInUs when reversed, curved or looped; else 0 without a cutout; else
    // min(matteStartUs, sourceInUs) when matteStartUs >= 0 and no baked reverse grid is set; else
    // sourceInUs.
    std::int64_t firstSourceTimeUs(std::int64_t matteStartUs) const;
    static std::int64_t firstSourceTimeUs(const CompositionLayer& layer, std::int64_t matteStartUs)
    {
        return layer.firstSourceTimeUs(matteStartUs);
    }
    std::int64_t prerollFloorUs(std::int64_t matteStartUs) const { return firstSourceTimeUs(matteStartUs); }

    // sourceTimeUs(t) kept from running below what the decoder can deliver: for a forward layer
    // without curve or loop, max(s, 0) without a cutout, max(s, min(m, in)) with one when m >= 0
    // and no baked reverse grid is set; in every other case max(s, sourceInUs).
    std::int64_t clampedSourceTimeUs(std::int64_t t, std::int64_t matteStartUs) const;
    static std::int64_t clampedSourceTimeUs(const CompositionLayer& layer, std::int64_t t, std::int64_t m)
    {
        return layer.clampedSourceTimeUs(t, m);
    }
    std::int64_t incomingSourceTimeUs(std::int64_t t, std::int64_t matteStartUs) const
    {
        return clampedSourceTimeUs(t, matteStartUs);
    }

    // The curve map for the current speed points and source window (the cached one when it
    // matches, else a fresh one); null without a speed curve.
    std::shared_ptr<const SpeedCurveMap> curveMap() const;

    // ---- Evaluation at a time (changes the layer) ----

    // The layer's own keyframes at timeline time t (nothing without keyframes).
    void applyKeyframesAt(std::int64_t t);
    static void applyKeyframesAt(CompositionLayer& layer, std::int64_t t) { layer.applyKeyframesAt(t); }

    // In and out animation presets of a video or photo layer: the layer's opacity is scaled by
    // the entrance progress over the in item's interval and by the exit progress over the out
    // item's interval. The loop item keeps the identity state.
    void evaluateAnimatorsAt(std::int64_t t);
    static void evaluateAnimatorsAt(CompositionLayer& layer, std::int64_t t) { layer.evaluateAnimatorsAt(t); }
    void applyAnimationPresetsAt(std::int64_t t) { evaluateAnimatorsAt(t); }

    // In and out animation of a text layer without a title template (same rule as
    // evaluateAnimatorsAt); nothing for other layers.
    void evaluateTextAnimationAt(std::int64_t t);
    static void evaluateTextAnimationAt(CompositionLayer& layer, std::int64_t t) { layer.evaluateTextAnimationAt(t); }
    void applyTextAnimationAt(std::int64_t t) { evaluateTextAnimationAt(t); }

    // Zoom motion of a main-track slice at timeline time t (changes the crop rectangle).
    void evaluateAnimationAt(std::int64_t t);

    // Stores the 36 filter values (as floats) and the intensity; filterAdjustActive unchanged.
    void setFilterAdjust(const FilterAdjustments& values, double intensity);
    static void setFilterAdjust(CompositionLayer& layer, const FilterAdjustments& values, double intensity)
    {
        layer.setFilterAdjust(values, intensity);
    }
    void setFilterParams(std::span<const double, FilterAdjustments::kCount> values, double intensity);
    // setFilterAdjust, then filterAdjustActive is set when it was or when any value is non-zero.
    void applyFilterAdjust(const FilterAdjustments& values, double intensity);
};

} // namespace kx
