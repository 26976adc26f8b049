#pragma once

#include "project/model/Effects.h"
#include "project/model/Keyframe.h"
#include "project/model/Mask.h"
#include "project/model/SectionPin.h"
#include "project/model/SliceLook.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kx {

// One recognised word of a caption. Times are microseconds of the source media the caption was
// recognised from (not timeline time), so they stay valid when the caption moves on the timeline.
struct WordTiming {
    std::string text;
    std::int64_t startUs = 0;
    std::int64_t endUs = 0;
    std::int32_t kind = 0;

    bool operator==(const WordTiming&) const = default;
};

// Word animation of a text item. `type` 0 is none; 4 and 5 colour the active word.
struct SubtitleAnimationModel {
    std::int32_t type = 0;
    std::int32_t typeRaw = 0;
    double interval = 0.0; // seconds
    std::string activeHexTextColor; // RRGGBBAA, or empty

    bool operator==(const SubtitleAnimationModel&) const = default;
};

// Colour written for the active word of animation types 4 and 5 when none is set.
inline constexpr const char* kDefaultActiveWordHexColor = "FFCC01FF";

// Text-to-speech record of a text item.
struct TtsInfo {
    std::string uuid; // id of the task that made the speech
    std::string sessionID;
    std::string audioFilePath;
    double start = 0.0; // seconds
    double length = 0.0; // seconds
    double speed = 1.0;
    std::string voiceId;
    std::string voiceName;
    std::string sourceText;
    std::string resultInfo; // JSON text: params, modelInfo, inputFiles, disabledEditFeatures
    std::string extras; // JSON text of members this program does not know

    bool operator==(const TtsInfo&) const = default;
};

// Packed AARRGGBB colour of a new text item's fill.
inline constexpr std::uint32_t kNewSubtitleFillColor = kOpaqueWhiteArgb;

// A text item of a subtitle track: a caption, an imported subtitle line, a title or typed text.
// Timeline: [startTimeUs, endTimeUs).
struct SubtitleItem {
    std::string uuid;
    std::int64_t startTimeUs = 0;
    std::int64_t endTimeUs = 0;
    std::int32_t laneIndex = 0;
    bool lanePinned = false;
    std::string content; // lines separated by LF
    std::string placeholder;
    std::string fontFamily;
    std::string fontStyle;
    double fontPointSize = 36.0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    std::uint32_t fillColor = kNewSubtitleFillColor;
    std::uint32_t strokeColor = kOpaqueBlackArgb;
    double strokeWidth = 6.0;
    bool borderEnabled = false;
    bool shadowEnabled = false;
    std::uint32_t shadowColor = kOpaqueBlackArgb;
    std::int32_t shadowBlur = 50;
    double shadowOffsetX = 0.0;
    double shadowOffsetY = 1.2;
    bool backgroundEnabled = false;
    std::uint32_t backgroundColor = kOpaqueBlackArgb;
    std::int32_t backgroundRadius = 0;
    double backgroundPaddingX = 0.6;
    double backgroundPaddingY = 0.6;
    double backgroundOffsetX = 0.0;
    double backgroundOffsetY = 0.0;
    std::int32_t alignment = 1; // 0 left, 1 centre, 2 right
    std::int32_t listStyle = 0;
    std::int32_t textCase = 0;
    std::int32_t anchorBox = 1; // 0 top, 1 centre, 2 bottom
    std::int32_t widthBehavior = 0; // 1: lines wrap at widthNorm
    double widthNorm = 0.0;
    std::int32_t letterSpacing = 0;
    std::int32_t lineHeight = 0;
    double posXNorm = 0.5;
    double posYNorm = 0.85;
    std::optional<double> centerX01;
    std::optional<double> centerY01;
    double anchorPointX01 = 0.5;
    double anchorPointY01 = 0.5;
    double offsetXBase375 = 0.0;
    double offsetYBase375 = 0.0;
    std::int32_t gridPosition = -1;
    double panningScaleCommitted = 1.0;
    std::string variantType;
    std::int32_t zOrder = 0;
    SliceTransform transform;
    bool locked = false;
    bool autoCaptionGenerated = false;
    bool manualLocked = false;
    bool fillingHighlight = false;
    bool srtImported = false;
    std::string srtImportId;
    std::vector<WordTiming> wordTimings; // file key "kxWordTimings"
    bool fillerCleaned = false; // file key "kxFillerCleaned"
    bool translationStale = false; // file key "kxTranslationStale"
    std::int32_t captionGenerateSource = 0; // 1 on-device, 2 cloud
    double fontLineHeightScale = 0.0;
    double opacity = 1.0;
    KeyframeContext keyframeContext;
    MaskModel mask;
    std::string opaqueIosFrameMask;
    std::string opaqueIosConstraints;
    std::string opaqueIosParentGroup;
    std::string opaqueIosStickerGroup;
    std::string opaqueIosAutoLayout;
    std::string sourceUUID;
    std::string sourceMediaIdentifier;
    std::string captionID;
    std::string taskID;
    std::string captionTemplateID;
    std::string languageCode;
    std::int32_t languageSource = 0; // 1: a translation line
    bool isTransition = false;
    std::int32_t targetTrack = 0;
    std::int32_t titleType = 7;
    std::int64_t id = 0;
    std::int32_t textType = 0;
    std::int32_t lineDirection = 0;
    std::int64_t dateIntervalMs = 0;
    std::int32_t maxLines = 0;
    double maxWidth = 0.0;
    double maxHeight = 0.0;
    double minWidth = 0.0;
    double minHeight = 0.0;
    std::string titleTemplateMd5;
    std::string titleTemplateUniqueId;
    std::string titleTemplatePreviewPath;
    std::vector<std::string> titleTemplateTexts;
    std::string listIconFilePath;
    std::vector<std::string> textArray;
    std::optional<AnimatorParameters> animatorParameters;
    SubtitleAnimationModel subtitleAnimation;
    std::string titleTemplateJSON; // opaque JSON text
    std::string listComponentJSONs; // opaque JSON text
    std::optional<TtsInfo> ttsInfo;
    std::string localTaskID;
    double volume = 1.0; // 0..10
    std::int32_t blendMode = 0;
    std::int32_t textVerticalAnchor = 0;

    // ---- Carried by project packages only (not keys of the project file) ----
    double titleTemplatePrice = 0.0;
    double fontPrice = 0.0;

    // ---- Run time only (never written to the project file) ----
    std::string fontFilePath;
    std::string titleTemplatePath;
    std::int32_t pinStartSec = SectionPin::kNone;
    std::int64_t pinStartFt = 0;
    std::int32_t pinEndSec = SectionPin::kNone;
    std::int64_t pinEndFt = 0;

    // True when the item's speech was made from a text other than what the caption says now:
    // it has speech audio, and its source text (or the "prompt" of the task parameters when that
    // is empty), trimmed, is non-empty and differs from the trimmed caption text.
    bool isSpeechOutOfSync() const;

    bool operator==(const SubtitleItem&) const = default;
};

// The text style part of a text item, handled as one value.
struct SubtitleStyleData {
    std::string fontFamily;
    std::string fontStyle;
    double fontPointSize = 36.0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    std::uint32_t fillColor = kNewSubtitleFillColor;
    std::uint32_t strokeColor = kOpaqueBlackArgb;
    double strokeWidth = 6.0;
    bool borderEnabled = false;
    bool shadowEnabled = false;
    std::uint32_t shadowColor = kOpaqueBlackArgb;
    std::int32_t shadowBlur = 50;
    double shadowOffsetX = 0.0;
    double shadowOffsetY = 1.2;
    bool backgroundEnabled = false;
    std::uint32_t backgroundColor = kOpaqueBlackArgb;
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
    std::int32_t letterSpacing = 0;
    std::int32_t lineHeight = 0;

    // The style fields of an item, and writing them back into one.
    static SubtitleStyleData fromItem(const SubtitleItem& item);
    void applyTo(SubtitleItem& item) const;

    bool operator==(const SubtitleStyleData&) const = default;
};

} // namespace kx
