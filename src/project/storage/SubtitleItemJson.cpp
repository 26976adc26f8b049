#include "project/storage/SubtitleItemJson.h"

#include "project/model/ReadDefaults.h"
#include "project/storage/FilterJson.h"
#include "project/storage/JsonFields.h"
#include "project/storage/KeyframeJson.h"
#include "project/storage/MaskJson.h"
#include "project/storage/MusicItemJson.h"
#include "project/storage/SliceMediaJson.h"
#include "utils/json/OpaqueBlob.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace kx {

using namespace jsonfield;

namespace {

// A padding stored by an older writer as 8.64 stands for the default 0.6.
double repairPadding(double v)
{
    return (v > 8.639999 && v < 8.640001) ? 0.6 : v;
}

std::vector<std::string> readStrings(const Json& list)
{
    std::vector<std::string> out;
    out.reserve(list.size());
    for (const Json& e : list)
        out.push_back(toString(e));
    return out;
}

} // namespace

void from_json(const nlohmann::json& j, WordTiming& w)
{
    w.text = stringOr(j, "t");
    w.startUs = int64Or(j, "s", 0);
    w.endUs = int64Or(j, "e", 0);
    w.kind = int32Or(j, "k", 0);
}

void to_json(nlohmann::json& j, const WordTiming& w)
{
    j = nlohmann::json::object();
    j["t"] = w.text;
    j["s"] = w.startUs;
    j["e"] = w.endUs;
    if (w.kind != 0)
        j["k"] = w.kind;
}

void from_json(const nlohmann::json& j, SubtitleAnimationModel& a)
{
    a.type = int32Or(j, "type", 0);
    a.typeRaw = a.type;
    a.interval = doubleOr(j, "interval", 0.0);
    a.activeHexTextColor = stringOr(j, "activeHexTextColor");
}

void to_json(nlohmann::json& j, const SubtitleAnimationModel& a)
{
    j = nlohmann::json::object();
    j["type"] = a.typeRaw;
    j["interval"] = static_cast<double>(a.interval);
    if (!a.activeHexTextColor.empty())
        j["activeHexTextColor"] = a.activeHexTextColor;
    else if (a.typeRaw == 4 || a.typeRaw == 5)
        j["activeHexTextColor"] = kDefaultActiveWordHexColor;
}

void from_json(const nlohmann::json& j, SubtitleItem& s)
{
    s.uuid = stringOr(j, "uuid");
    s.startTimeUs = timeUsOr(j, "startTimeUs", 0);
    s.endTimeUs = timeUsOr(j, "endTimeUs", 0);
    if (s.endTimeUs <= s.startTimeUs) {
        // Saturate instead of overflowing at the very end of the time range.
        const std::int64_t repaired = s.startTimeUs > INT64_MAX - 1000 ? INT64_MAX : s.startTimeUs + 1000;
        SPDLOG_WARN("SubtitleItem::from_json: repairing inverted range [{}us, {}us) -> [{}us, {}us) for subtitle {}",
            s.startTimeUs, s.endTimeUs, s.startTimeUs, repaired, s.uuid);
        s.endTimeUs = repaired;
    }
    s.laneIndex = int32Or(j, "laneIndex", 0);
    s.lanePinned = boolOr(j, "lanePinned", false);
    s.content = stringOr(j, "content");
    s.placeholder = stringOr(j, "placeholder");
    s.fontFamily = stringOr(j, "fontFamily");
    s.fontStyle = stringOr(j, "fontStyle");
    s.fontPointSize = doubleOr(j, "fontPointSize", 36.0);
    s.bold = boolOr(j, "bold", false);
    s.italic = boolOr(j, "italic", false);
    s.underline = boolOr(j, "underline", false);
    s.fillColor = uint32Or(j, "fillColor", read_default::kSubtitleFillColor);
    if (s.fillColor == 0)
        s.fillColor = read_default::kSubtitleFillColor;
    s.strokeColor = uint32Or(j, "strokeColor", read_default::kSubtitleColor);
    s.strokeWidth = doubleOr(j, "strokeWidth", 6.0);
    s.borderEnabled = boolOr(j, "borderEnabled", false);
    s.shadowEnabled = boolOr(j, "shadowEnabled", false);
    s.shadowColor = uint32Or(j, "shadowColor", read_default::kSubtitleColor);
    s.shadowBlur = int32Or(j, "shadowBlur", 50);
    s.shadowOffsetX = doubleOr(j, "shadowOffsetX", 0.0);
    s.shadowOffsetY = doubleOr(j, "shadowOffsetY", 1.2);
    s.backgroundEnabled = boolOr(j, "backgroundEnabled", false);
    s.backgroundColor = uint32Or(j, "backgroundColor", read_default::kSubtitleColor);
    s.backgroundRadius = int32Or(j, "backgroundRadius", 0);
    s.backgroundPaddingX = repairPadding(doubleOr(j, "backgroundPaddingX", 0.6));
    s.backgroundPaddingY = repairPadding(doubleOr(j, "backgroundPaddingY", 0.6));
    s.backgroundOffsetX = doubleOr(j, "backgroundOffsetX", 0.0);
    s.backgroundOffsetY = doubleOr(j, "backgroundOffsetY", 0.0);
    s.alignment = int32Or(j, "alignment", 1);
    s.listStyle = int32Or(j, "listStyle", 0);
    s.textCase = int32Or(j, "textCase", 0);
    s.anchorBox = int32Or(j, "anchorBox", 1);
    s.widthBehavior = int32Or(j, "widthBehavior", 0);
    s.widthNorm = doubleOr(j, "widthNorm", 0.0);
    s.letterSpacing = int32Or(j, "letterSpacing", 0);
    s.lineHeight = int32Or(j, "lineHeight", 0);

    const Json* posX = member(j, "posXNorm");
    const Json* posY = member(j, "posYNorm");
    const Json* centerX = member(j, "centerX01");
    const Json* centerY = member(j, "centerY01");
    s.posXNorm = posX ? toDouble(*posX) : (centerX ? toDouble(*centerX) : 0.5);
    s.posYNorm = posY ? toDouble(*posY) : (centerY ? toDouble(*centerY) : 0.85);
    if (centerX)
        s.centerX01 = toDouble(*centerX);
    if (centerY)
        s.centerY01 = toDouble(*centerY);

    s.anchorPointX01 = doubleOr(j, "anchorPointX01", 0.5);
    s.anchorPointY01 = doubleOr(j, "anchorPointY01", 0.5);
    s.offsetXBase375 = doubleOr(j, "offsetXBase375", 0.0);
    s.offsetYBase375 = doubleOr(j, "offsetYBase375", 0.0);
    s.gridPosition = int32Or(j, "gridPosition", -1);
    s.panningScaleCommitted = doubleOr(j, "panningScaleCommitted", 1.0);
    s.variantType = stringOr(j, "variantType");
    s.zOrder = int32Or(j, "zOrder", 0);
    if (const Json* transform = member(j, "transform"))
        from_json(*transform, s.transform);
    s.locked = boolOr(j, "locked", false);
    s.autoCaptionGenerated = boolOr(j, "autoCaptionGenerated", false);
    s.manualLocked = boolOr(j, "manualLocked", false);
    s.fillingHighlight = boolOr(j, "fillingHighlight", false);
    s.srtImported = boolOr(j, "srtImported", false);
    s.srtImportId = stringOr(j, "srtImportId");

    s.wordTimings.clear();
    if (const Json* words = member(j, "kxWordTimings"); words && words->is_array()) {
        for (const Json& e : *words) {
            if (!e.is_object())
                continue;
            WordTiming w;
            from_json(e, w);
            s.wordTimings.push_back(std::move(w));
        }
    }
    s.fillerCleaned = boolOr(j, "kxFillerCleaned", false);
    s.translationStale = boolOr(j, "kxTranslationStale", false);
    s.captionGenerateSource = int32Or(j, "captionGenerateSource", 0);
    s.fontLineHeightScale = doubleOr(j, "fontLineHeightScale", 0.0);
    s.opacity = doubleOr(j, "opacity", 1.0);
    if (const Json* context = member(j, "keyframeContext"))
        from_json(*context, s.keyframeContext);
    if (const Json* mask = member(j, "mask"))
        from_json(*mask, s.mask);
    readOpaqueBlob(s.opaqueIosFrameMask, j, "opaqueIosFrameMask");
    readOpaqueBlob(s.opaqueIosConstraints, j, "opaqueIosConstraints");
    readOpaqueBlob(s.opaqueIosParentGroup, j, "opaqueIosParentGroup");
    readOpaqueBlob(s.opaqueIosStickerGroup, j, "opaqueIosStickerGroup");
    readOpaqueBlob(s.opaqueIosAutoLayout, j, "opaqueIosAutoLayout");
    s.sourceUUID = stringOr(j, "sourceUUID");
    s.sourceMediaIdentifier = stringOr(j, "sourceMediaIdentifier");
    s.captionID = stringOr(j, "captionID");
    s.taskID = stringOr(j, "taskID");
    s.captionTemplateID = stringOr(j, "captionTemplateID");
    s.languageCode = stringOr(j, "languageCode");
    s.languageSource = int32Or(j, "languageSource", 0);
    s.isTransition = boolOr(j, "isTransition", false);
    s.targetTrack = int32Or(j, "targetTrack", 0);
    s.titleType = int32Or(j, "titleType", 7);
    s.id = int64Or(j, "id", 0);
    s.textType = int32Or(j, "textType", 0);
    s.lineDirection = int32Or(j, "lineDirection", 0);
    s.dateIntervalMs = int64Or(j, "dateIntervalMs", 0);
    s.maxLines = int32Or(j, "maxLines", 0);
    s.maxWidth = doubleOr(j, "maxWidth", 0.0);
    s.maxHeight = doubleOr(j, "maxHeight", 0.0);
    s.minWidth = doubleOr(j, "minWidth", 0.0);
    s.minHeight = doubleOr(j, "minHeight", 0.0);
    s.titleTemplateMd5 = stringOr(j, "titleTemplateMd5");
    s.titleTemplateUniqueId = stringOr(j, "titleTemplateUniqueId");
    s.titleTemplatePreviewPath = stringOr(j, "titleTemplatePreviewPath");
    if (const Json* texts = member(j, "titleTemplateTexts"); texts && texts->is_array())
        s.titleTemplateTexts = readStrings(*texts);
    s.listIconFilePath = stringOr(j, "listIconFilePath");
    if (const Json* texts = member(j, "textArray"); texts && texts->is_array())
        s.textArray = readStrings(*texts);
    if (const Json* anim = member(j, "animatorParameters"); anim && anim->is_object()) {
        AnimatorParameters a;
        from_json(*anim, a);
        s.animatorParameters = std::move(a);
    }
    if (const Json* anim = member(j, "subtitleAnimation"); anim && anim->is_object())
        from_json(*anim, s.subtitleAnimation);
    readOpaqueBlob(s.titleTemplateJSON, j, "titleTemplateJSON");
    readOpaqueBlob(s.listComponentJSONs, j, "listComponentJSONs");
    if (const Json* tts = member(j, "ttsInfo"); tts && tts->is_object()) {
        TtsInfo t;
        from_json(*tts, t);
        s.ttsInfo = std::move(t);
    }
    s.localTaskID = stringOr(j, "localTaskID");
    if (!s.ttsInfo && !s.localTaskID.empty() && !s.autoCaptionGenerated && !s.srtImported) {
        // Speech made for typed text before the record existed: keep the link to its task.
        TtsInfo t;
        t.uuid = s.localTaskID;
        s.ttsInfo = std::move(t);
    }
    s.volume = std::clamp(doubleOr(j, "volume", 1.0), 0.0, 10.0);
    s.blendMode = int32Or(j, "blendMode", 0);
    s.textVerticalAnchor = int32Or(j, "textVerticalAnchor", 0);
}

void to_json(nlohmann::json& j, const SubtitleItem& s)
{
    j = nlohmann::json::object();
    j["uuid"] = s.uuid;
    j["startTimeUs"] = s.startTimeUs;
    j["endTimeUs"] = s.endTimeUs;
    j["laneIndex"] = s.laneIndex;
    j["lanePinned"] = s.lanePinned;
    j["content"] = s.content;
    j["placeholder"] = s.placeholder;
    j["fontFamily"] = s.fontFamily;
    j["fontStyle"] = s.fontStyle;
    j["fontPointSize"] = s.fontPointSize;
    j["bold"] = s.bold;
    j["italic"] = s.italic;
    j["underline"] = s.underline;
    j["fillColor"] = s.fillColor;
    j["strokeColor"] = s.strokeColor;
    j["strokeWidth"] = s.strokeWidth;
    j["borderEnabled"] = s.borderEnabled;
    j["shadowEnabled"] = s.shadowEnabled;
    j["shadowColor"] = s.shadowColor;
    j["shadowBlur"] = s.shadowBlur;
    j["shadowOffsetX"] = s.shadowOffsetX;
    j["shadowOffsetY"] = s.shadowOffsetY;
    j["backgroundEnabled"] = s.backgroundEnabled;
    j["backgroundColor"] = s.backgroundColor;
    j["backgroundRadius"] = s.backgroundRadius;
    j["backgroundPaddingX"] = s.backgroundPaddingX;
    j["backgroundPaddingY"] = s.backgroundPaddingY;
    j["backgroundOffsetX"] = s.backgroundOffsetX;
    j["backgroundOffsetY"] = s.backgroundOffsetY;
    j["alignment"] = s.alignment;
    j["listStyle"] = s.listStyle;
    j["textCase"] = s.textCase;
    j["anchorBox"] = s.anchorBox;
    j["widthBehavior"] = s.widthBehavior;
    j["widthNorm"] = s.widthNorm;
    j["letterSpacing"] = s.letterSpacing;
    j["lineHeight"] = s.lineHeight;
    j["posXNorm"] = s.posXNorm;
    j["posYNorm"] = s.posYNorm;
    j["zOrder"] = s.zOrder;
    j["transform"] = s.transform;
    j["locked"] = s.locked;
    j["autoCaptionGenerated"] = s.autoCaptionGenerated;

    if (s.centerX01)
        j["centerX01"] = *s.centerX01;
    if (s.centerY01)
        j["centerY01"] = *s.centerY01;
    if (differs(s.anchorPointX01, 0.5))
        j["anchorPointX01"] = s.anchorPointX01;
    if (differs(s.anchorPointY01, 0.5))
        j["anchorPointY01"] = s.anchorPointY01;
    if (differs(s.offsetXBase375, 0.0))
        j["offsetXBase375"] = s.offsetXBase375;
    if (differs(s.offsetYBase375, 0.0))
        j["offsetYBase375"] = s.offsetYBase375;
    if (s.gridPosition != -1)
        j["gridPosition"] = s.gridPosition;
    if (differs(s.panningScaleCommitted, 1.0))
        j["panningScaleCommitted"] = s.panningScaleCommitted;
    if (!s.variantType.empty())
        j["variantType"] = s.variantType;
    if (s.manualLocked)
        j["manualLocked"] = true;
    if (s.fillingHighlight)
        j["fillingHighlight"] = true;
    if (s.srtImported)
        j["srtImported"] = true;
    if (!s.srtImportId.empty())
        j["srtImportId"] = s.srtImportId;
    if (!s.wordTimings.empty()) {
        Json words = Json::array();
        for (const WordTiming& w : s.wordTimings)
            words.push_back(w);
        j["kxWordTimings"] = std::move(words);
    }
    if (s.fillerCleaned)
        j["kxFillerCleaned"] = true;
    if (s.translationStale)
        j["kxTranslationStale"] = true;
    if (s.captionGenerateSource != 0)
        j["captionGenerateSource"] = s.captionGenerateSource;
    if (differs(s.fontLineHeightScale, 0.0))
        j["fontLineHeightScale"] = s.fontLineHeightScale;
    if (differs(s.opacity, 1.0))
        j["opacity"] = s.opacity;
    if (!s.keyframeContext.isEmpty())
        j["keyframeContext"] = s.keyframeContext;
    if (s.mask.type != 0)
        j["mask"] = s.mask;
    writeOpaqueBlob(j, "opaqueIosFrameMask", s.opaqueIosFrameMask);
    writeOpaqueBlob(j, "opaqueIosConstraints", s.opaqueIosConstraints);
    writeOpaqueBlob(j, "opaqueIosParentGroup", s.opaqueIosParentGroup);
    writeOpaqueBlob(j, "opaqueIosStickerGroup", s.opaqueIosStickerGroup);
    writeOpaqueBlob(j, "opaqueIosAutoLayout", s.opaqueIosAutoLayout);
    const auto putString = [&](const char* key, const std::string& value) {
        if (!value.empty())
            j[key] = value;
    };
    const auto putInt = [&](const char* key, std::int32_t value, std::int32_t def) {
        if (value != def)
            j[key] = value;
    };
    putString("sourceUUID", s.sourceUUID);
    putString("sourceMediaIdentifier", s.sourceMediaIdentifier);
    putString("captionID", s.captionID);
    putString("taskID", s.taskID);
    putString("captionTemplateID", s.captionTemplateID);
    putString("languageCode", s.languageCode);
    putInt("languageSource", s.languageSource, 0);
    if (s.isTransition)
        j["isTransition"] = true;
    putInt("targetTrack", s.targetTrack, 0);
    putInt("titleType", s.titleType, 7);
    if (s.id != 0)
        j["id"] = s.id;
    putInt("textType", s.textType, 0);
    putInt("lineDirection", s.lineDirection, 0);
    if (s.dateIntervalMs != 0)
        j["dateIntervalMs"] = s.dateIntervalMs;
    putInt("maxLines", s.maxLines, 0);
    if (differs(s.maxWidth, 0.0))
        j["maxWidth"] = s.maxWidth;
    if (differs(s.maxHeight, 0.0))
        j["maxHeight"] = s.maxHeight;
    if (differs(s.minWidth, 0.0))
        j["minWidth"] = s.minWidth;
    if (differs(s.minHeight, 0.0))
        j["minHeight"] = s.minHeight;
    putString("titleTemplateMd5", s.titleTemplateMd5);
    putString("titleTemplateUniqueId", s.titleTemplateUniqueId);
    putString("titleTemplatePreviewPath", s.titleTemplatePreviewPath);
    if (!s.titleTemplateTexts.empty())
        j["titleTemplateTexts"] = s.titleTemplateTexts;
    putString("listIconFilePath", s.listIconFilePath);
    if (!s.textArray.empty())
        j["textArray"] = s.textArray;
    if (s.animatorParameters)
        j["animatorParameters"] = *s.animatorParameters;
    if (s.subtitleAnimation.typeRaw != 0)
        j["subtitleAnimation"] = s.subtitleAnimation;
    writeOpaqueBlob(j, "titleTemplateJSON", s.titleTemplateJSON);
    writeOpaqueBlob(j, "listComponentJSONs", s.listComponentJSONs);
    if (s.ttsInfo)
        j["ttsInfo"] = *s.ttsInfo;
    putString("localTaskID", s.localTaskID);
    if (differs(s.volume, 1.0))
        j["volume"] = s.volume;
    putInt("blendMode", s.blendMode, 0);
    putInt("textVerticalAnchor", s.textVerticalAnchor, 0);
}

} // namespace kx
