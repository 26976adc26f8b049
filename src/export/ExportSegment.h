#pragma once

// One timed piece of an export (or of a pre-rendered preview chunk): a video clip, photo, text item
// or audio item placed on the output timeline, flattened into a self-contained value with
// everything needed to decode, time-map, place, filter and mix it. Built from the page's
// composition layers by buildExportSegments; plain value, copied and moved freely.

#include "project/composition/CompositionLayer.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kx {

namespace segment_kind {
inline constexpr std::int32_t Video = 0;
inline constexpr std::int32_t Photo = 1;
inline constexpr std::int32_t Audio = 2;
inline constexpr std::int32_t Text = 3;
} // namespace segment_kind

struct ExportChromaKey {
    bool enabled = false;
    float red = 0.0f; // 0..1
    float green = 0.0f;
    float blue = 0.0f;
    float intensity = 0.0f;
    float spill = 0.0f;

    bool operator==(const ExportChromaKey&) const = default;
};

struct ExportCutoutEdge {
    bool enabled = false;
    float feather = 0.0f; // model feather / 100
    float expand = 0.0f; // model expand / 20
};

struct ExportCutoutStroke {
    std::int32_t type = 0;
    float size = 0.0f; // model size x 100
    float distance = 0.0f;
    float red = 1.0f;
    float green = 1.0f;
    float blue = 1.0f;
    float alpha = 1.0f;
};

struct ExportSegment {
    // ---- Identity ----
    std::string sourcePath; // UTF-8; for redirected reversed clips the baked reversed file
    std::int32_t kind = segment_kind::Video;
    std::map<std::string, std::string> svgColorMap;
    bool isAnimated = false;
    std::int64_t loopLengthUs = 0;
    std::string uuid;

    // ---- Text ----
    std::string content;
    std::string fontFamily;
    std::string fontStyle;
    double fontPointSize = 36.0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    std::uint32_t fillColor = 0xFFFFFFFFu;
    std::uint32_t strokeColor = 0xFF000000u;
    double strokeWidth = 6.0;
    bool borderEnabled = false;
    bool shadowEnabled = false;
    std::uint32_t shadowColor = 0xFF000000u;
    std::int32_t shadowBlur = 50;
    double shadowOffsetX = 0.0;
    double shadowOffsetY = 1.2;
    bool backgroundEnabled = false;
    std::uint32_t backgroundColor = 0xFF000000u;
    std::int32_t backgroundRadius = 0;
    double backgroundPaddingX = 0.6;
    double backgroundPaddingY = 0.6;
    double backgroundOffsetX = 0.0;
    double backgroundOffsetY = 0.0;
    std::int32_t alignment = 1;
    std::int32_t listStyle = 0;
    std::int32_t textCase = 0;
    std::int32_t anchorBox = 1;
    std::int32_t widthBehavior = 0;
    double widthNorm = 0.0;
    bool hasCaptionTemplate = false;
    std::int32_t letterSpacing = 0;
    std::int32_t lineHeight = 0;
    double posXNorm = 0.5;
    double posYNorm = 0.85;
    double anchorPointX01 = 0.5;
    double anchorPointY01 = 0.5;
    double textOffsetXBase375 = 0.0;
    double textOffsetYBase375 = 0.0;
    std::int32_t titleType = 7;
    std::string titleTemplateMd5;
    std::vector<std::string> titleTemplateTexts;
    std::string titleTemplateJSON;

    // ---- Timing (microseconds) ----
    std::int64_t sourceStartUs = 0;
    std::int64_t sourceEndUs = 0; // 0 or less: open-ended
    std::int64_t timelineStartUs = 0;
    std::int64_t timelineEndUs = 0; // exclusive

    // ---- Sound ----
    bool audioEnabled = true;
    float volume = 1.0f;
    float opacity = 1.0f;
    std::int64_t fadeInUs = 0;
    std::int64_t fadeOutUs = 0;
    bool denoiseEnabled = false;
    std::int32_t denoiseLevel = 1;
    std::string voiceChangeAudioPath;
    std::int64_t voiceChangeOriginUs = 0;
    std::int64_t voiceChangeSourceStartUs = 0;
    std::int64_t voiceChangeSourceEndUs = 0;
    bool voiceChangeReversed = false;
    std::int32_t voiceEffect = 0;
    float voiceVolumeRatio = 1.0f;
    std::string voiceEffectText;

    // ---- Placement ----
    std::int32_t zOrder = 0;
    SliceTransform transform;
    std::int64_t pipBaseRectVersion = 1;
    CropRectF cropRect;
    double speed = 1.0;
    bool reversed = false;
    ReverseTimeMap bakedReverseGrid;
    std::vector<SpeedPoint> speedPoints;
    bool mirror = false;
    bool flip = false;
    std::int32_t rotation90Step = 0;
    std::int32_t scaleMode = 1001;
    std::int32_t blendMode = 0;
    bool fitsCanvas = false; // placed to fit the canvas (a main-track photo forming the canvas)
    bool isMainTrack = false;

    // ---- Look ----
    std::int32_t borderWidth = 0;
    std::uint32_t borderColor = 0xFFFFFFFFu;
    BlurState blurModel { 0, 0.0, 0.5, 0.5 };
    MaskModel mask;
    MaskModel secondMask;
    bool isMosaicMedia = false; // media type 4002
    MosaicModel mosaic;
    bool isMagnifierMedia = false; // media type 4001
    MagnifierModel magnifier;
    bool filterEnabled = false;
    std::int64_t filterId = 0;
    float filterIntensity = 1.0f;
    std::string lutPath;
    std::string filterName;
    std::string filterExtraAdjust;
    // Exposure, Contrast, Brightness, Saturation, Vibrance, Tempture, Vignette, sharpness, Hue,
    // Highlight, Shadow, NoiseReduction.
    std::array<float, 12> adjustments {};
    std::array<float, 24> colourBands {};
    ExportChromaKey chroma;
    bool cutoutEnabled = false;
    std::string cutoutMattePath; // cutout matte file of a Video segment; empty without one
    ExportCutoutEdge edge;
    ExportCutoutStroke stroke;
    BackgroundModel backgroundModel;
    std::vector<FxParameters> fxParametersArray;
    std::optional<AiEffectInfo> aiEffectInfo;

    // ---- Media ----
    double sourceFps = 0.0;
    std::int32_t sourceWidth = 0;
    std::int32_t sourceHeight = 0;
    std::int32_t mediaType = 0;

    // ---- Animation ----
    std::optional<std::int64_t> keyframeOriginUs; // layer start at build time, shifted by front cuts
    std::optional<std::int64_t> keyframeSpanUs;
    bool isPlaceholder = false;
    KeyframeContext keyframeContext;
    AnimatorParameters animatorParameters;
    std::uint32_t mZoomType = 1000;
    float zoomIntensity = 1.0f;

    bool isVideo() const { return kind == segment_kind::Video; }
    bool containsTime(std::int64_t t) const { return timelineStartUs <= t && t < timelineEndUs; }
};

} // namespace kx
