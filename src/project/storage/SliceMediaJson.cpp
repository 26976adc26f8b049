#include "project/storage/SliceMediaJson.h"

#include "project/model/ReadDefaults.h"
#include "project/storage/JsonFields.h"
#include "utils/json/OpaqueBlob.h"
#include "utils/json/ProjectPaths.h"

namespace kx {

using namespace jsonfield;

std::string resolveStoredProjectPath(std::string stored)
{
    if (stored.empty())
        return stored;
    const std::string base = currentPathBaseDir();
    return base.empty() ? stored : resolveProjectPath(stored, base);
}

std::string storableProjectPath(const std::string& path)
{
    if (path.empty())
        return path;
    const std::string base = currentPathBaseDir();
    return base.empty() ? path : relativizeProjectPath(path, base);
}

// ---- Media info ----

void from_json(const nlohmann::json& j, VideoSliceSourceRecord& m)
{
    m.type = int32Or(j, "type", media_type::Photo);
    std::string source = stringOr(j, "imagePath");
    if (source.empty())
        source = stringOr(j, "videoPath");
    m.imagePath = resolveStoredProjectPath(std::move(source));
    m.imagePreviewPath = resolveStoredProjectPath(stringOr(j, "imagePreviewPath"));
    m.imagePreviewFrameCount = int32Or(j, "imagePreviewFrameCount", 1);
    m.imageWidth = int32Or(j, "imageWidth", 0);
    m.imageHeight = int32Or(j, "imageHeight", 0);
    m.durationUs = timeUsOr(j, "durationUs", 0);
    m.fps = doubleOr(j, "fps", 0.0);
    m.hasAudio = boolOr(j, "hasAudio", false);
    m.gopUs = timeUsOr(j, "gopUs", 0);
    m.videoCodecName = stringOr(j, "videoCodecName");
    m.originalFileName = stringOr(j, "originalFileName");
    m.localIdentifier = stringOr(j, "localIdentifier");
    m.mediaIdentifier = stringOr(j, "mediaIdentifier");
    m.creationDateMs = int64Or(j, "creationDateMs", 0);
    m.builtinSubType = int32Or(j, "builtinSubType", 0);
    m.resourceLibraryType = int32Or(j, "resourceLibraryType", 0);
    m.name = stringOr(j, "name");
    m.packId = stringOr(j, "packId");
    m.packItemId = stringOr(j, "packItemId");
    m.isAnimated = boolOr(j, "isAnimated", false);
    m.fromElements = boolOr(j, "fromElements", false);
    m.isGif = boolOr(j, "isGif", false);
    readOpaqueBlob(m.resizeProperty, j, "resizeProperty");
    readOpaqueBlob(m.frozenFrameSource, j, "frozenFrameSource");
    readOpaqueBlob(m.aiResultInfo, j, "aiResultInfo");
    m.svg = stringOr(j, "svg");
}

void to_json(nlohmann::json& j, const VideoSliceSourceRecord& m)
{
    j = nlohmann::json::object();
    j["type"] = m.type;
    j["imagePath"] = storableProjectPath(m.imagePath);
    if (!m.imagePreviewPath.empty())
        j["imagePreviewPath"] = storableProjectPath(m.imagePreviewPath);
    if (m.imagePreviewFrameCount != 1)
        j["imagePreviewFrameCount"] = m.imagePreviewFrameCount;
    j["imageWidth"] = m.imageWidth;
    j["imageHeight"] = m.imageHeight;
    j["durationUs"] = m.durationUs;
    j["fps"] = m.fps;
    j["hasAudio"] = m.hasAudio;
    if (m.gopUs > 0)
        j["gopUs"] = m.gopUs;
    if (!m.videoCodecName.empty())
        j["videoCodecName"] = m.videoCodecName;
    j["originalFileName"] = m.originalFileName;
    j["localIdentifier"] = m.localIdentifier;
    j["mediaIdentifier"] = m.mediaIdentifier;
    j["creationDateMs"] = m.creationDateMs;
    j["builtinSubType"] = m.builtinSubType;
    j["resourceLibraryType"] = m.resourceLibraryType;
    if (!m.name.empty())
        j["name"] = m.name;
    if (!m.packId.empty())
        j["packId"] = m.packId;
    if (!m.packItemId.empty())
        j["packItemId"] = m.packItemId;
    if (m.isAnimated)
        j["isAnimated"] = true;
    if (m.fromElements)
        j["fromElements"] = true;
    if (m.isGif)
        j["isGif"] = true;
    writeOpaqueBlob(j, "resizeProperty", m.resizeProperty);
    writeOpaqueBlob(j, "frozenFrameSource", m.frozenFrameSource);
    writeOpaqueBlob(j, "aiResultInfo", m.aiResultInfo);
    if (!m.svg.empty())
        j["svg"] = m.svg;
}

// ---- Reverse info ----

void from_json(const nlohmann::json& j, ReverseInfo& r)
{
    VideoSliceSourceRecord media;
    if (const Json* m = member(j, "mediaInfo"))
        from_json(*m, media);
    r.mediaInfo = std::move(media);
    r.startUs = timeUsOr(j, "startUs", 0);
    r.durationUs = timeUsOr(j, "durationUs", 0);
    r.valid = true;
}

void to_json(nlohmann::json& j, const ReverseInfo& r)
{
    j = nlohmann::json::object();
    j["mediaInfo"] = r.mediaInfo;
    j["startUs"] = r.startUs;
    j["durationUs"] = r.durationUs;
}

// ---- Transform, canvas, background, crop ----

void from_json(const nlohmann::json& j, SliceTransform& t)
{
    t.posXNorm = doubleOr(j, "posXNorm", 0.5);
    t.posYNorm = doubleOr(j, "posYNorm", 0.5);
    t.scale = doubleOr(j, "scale", 1.0);
    t.scaleX = doubleOr(j, "scaleX", 1.0);
    t.scaleY = doubleOr(j, "scaleY", 1.0);
    t.rotationDeg = doubleOr(j, "rotationDeg", 0.0);
    t.anchorPointX01 = doubleOr(j, "anchorPointX01", 0.5);
    t.anchorPointY01 = doubleOr(j, "anchorPointY01", 0.5);
    t.offsetXBase375 = doubleOr(j, "offsetXBase375", 0.0);
    t.offsetYBase375 = doubleOr(j, "offsetYBase375", 0.0);
    t.gridPosition = int32Or(j, "gridPosition", -1);
    t.panningScaleCommitted = doubleOr(j, "panningScaleCommitted", 1.0);
    t.pipBaseRectVersion = int32Or(j, "pipBaseRectVersion", 1);
}

void to_json(nlohmann::json& j, const SliceTransform& t)
{
    j = nlohmann::json::object();
    j["posXNorm"] = t.posXNorm;
    j["posYNorm"] = t.posYNorm;
    j["scale"] = t.scale;
    if (differs(t.scaleX, 1.0))
        j["scaleX"] = t.scaleX;
    if (differs(t.scaleY, 1.0))
        j["scaleY"] = t.scaleY;
    j["rotationDeg"] = t.rotationDeg;
    if (differs(t.anchorPointX01, 0.5))
        j["anchorPointX01"] = t.anchorPointX01;
    if (differs(t.anchorPointY01, 0.5))
        j["anchorPointY01"] = t.anchorPointY01;
    if (differs(t.offsetXBase375, 0.0))
        j["offsetXBase375"] = t.offsetXBase375;
    if (differs(t.offsetYBase375, 0.0))
        j["offsetYBase375"] = t.offsetYBase375;
    if (t.gridPosition != -1)
        j["gridPosition"] = t.gridPosition;
    if (differs(t.panningScaleCommitted, 1.0))
        j["panningScaleCommitted"] = t.panningScaleCommitted;
    if (t.pipBaseRectVersion != 1)
        j["pipBaseRectVersion"] = t.pipBaseRectVersion;
}

void from_json(const nlohmann::json& j, CanvasModel& c)
{
    c.scale = doubleOr(j, "scale", 1.0);
    c.identityScaleMode = int32Or(j, "identityScaleMode", 1001);
    c.offsetX = doubleOr(j, "offsetX", 0.0);
    c.offsetY = doubleOr(j, "offsetY", 0.0);
}

void to_json(nlohmann::json& j, const CanvasModel& c)
{
    j = nlohmann::json::object();
    j["scale"] = c.scale;
    j["identityScaleMode"] = c.identityScaleMode;
    j["offsetX"] = c.offsetX;
    j["offsetY"] = c.offsetY;
}

void from_json(const nlohmann::json& j, BackgroundModel& b)
{
    b.type = int32Or(j, "type", 0);
    b.color = int32Or(j, "color", read_default::kBackgroundColor);
    b.blurRadius = int32Or(j, "blurRadius", 30);
    b.imagePath = resolveStoredProjectPath(stringOr(j, "imagePath"));
    b.gradientId = stringOr(j, "gradientId");
}

void to_json(nlohmann::json& j, const BackgroundModel& b)
{
    j = nlohmann::json::object();
    j["type"] = b.type;
    j["color"] = b.color;
    j["blurRadius"] = b.blurRadius;
    j["imagePath"] = storableProjectPath(b.imagePath);
    j["gradientId"] = b.gradientId;
}

void from_json(const nlohmann::json& j, CropRectF& c)
{
    c.left = doubleOr(j, "left", 0.0);
    c.top = doubleOr(j, "top", 0.0);
    c.right = doubleOr(j, "right", 1.0);
    c.bottom = doubleOr(j, "bottom", 1.0);
    c.angle = doubleOr(j, "angle", 0.0);
}

void to_json(nlohmann::json& j, const CropRectF& c)
{
    j = nlohmann::json::object();
    j["left"] = c.left;
    j["top"] = c.top;
    j["right"] = c.right;
    j["bottom"] = c.bottom;
    j["angle"] = c.angle;
}

// ---- Blur and border ----

void from_json(const nlohmann::json& j, BlurState& b)
{
    b.type = int32Or(j, "type", 0);
    b.radius = doubleOr(j, "radius", 30.0);
    b.centerX = doubleOr(j, "centerX", 0.5);
    b.centerY = doubleOr(j, "centerY", 0.5);
}

void to_json(nlohmann::json& j, const BlurState& b)
{
    j = nlohmann::json::object();
    j["type"] = b.type;
    j["radius"] = b.radius;
    if (b.type == static_cast<std::int32_t>(BlurType::Radial)) {
        j["centerX"] = b.centerX;
        j["centerY"] = b.centerY;
    }
}

void readMagnifierBorder(const nlohmann::json& j, BorderModel& b)
{
    b.hexColor = stringOr(j, "hexColor", "FFFFFFFF");
    b.width = doubleOr(j, "width", kMagnifierBorderWidth);
    b.drawType = int32Or(j, "drawType", 1);
}

nlohmann::json magnifierBorderJson(const BorderModel& b)
{
    Json j = Json::object();
    j["hexColor"] = b.hexColor;
    j["width"] = b.width;
    j["drawType"] = b.drawType;
    return j;
}

void readPlainBorder(const nlohmann::json& j, BorderModel& b)
{
    b.hexColor = stringOr(j, "hexColor", "FFFFFFFF");
    b.width = doubleOr(j, "width", 0.0);
}

nlohmann::json plainBorderJson(const BorderModel& b)
{
    Json j = Json::object();
    j["hexColor"] = b.hexColor;
    j["width"] = b.width;
    return j;
}

// ---- Magnifier and mosaic ----

void from_json(const nlohmann::json& j, MagnifierModel& m)
{
    m.uuid = stringOr(j, "uuid");
    m.maskSVGContent = stringOr(j, "maskSVGContent");
    m.coverSVGContent = stringOr(j, "coverSVGContent");
    m.zoomScale = doubleOr(j, "zoomScale", 2.0);
    if (const Json* border = member(j, "border"); border && border->is_object()) {
        BorderModel b;
        readMagnifierBorder(*border, b);
        m.border = std::move(b);
    } else {
        m.border.reset();
    }
}

void to_json(nlohmann::json& j, const MagnifierModel& m)
{
    j = nlohmann::json::object();
    j["uuid"] = m.uuid;
    j["maskSVGContent"] = m.maskSVGContent;
    if (!m.coverSVGContent.empty())
        j["coverSVGContent"] = m.coverSVGContent;
    j["zoomScale"] = m.zoomScale;
    if (m.border)
        j["border"] = magnifierBorderJson(*m.border);
}

void from_json(const nlohmann::json& j, MosaicModel& m)
{
    m.type = int32Or(j, "type", 1);
    m.size = doubleOr(j, "size", 20.0);
    if (const Json* mask = member(j, "mask"); mask && mask->is_object()) {
        m.uuid = stringOr(*mask, "uuid");
        m.maskSvgContent = stringOr(*mask, "svgContent");
        m.width = int32Or(*mask, "width", 0);
        m.height = int32Or(*mask, "height", 0);
    }
}

void to_json(nlohmann::json& j, const MosaicModel& m)
{
    j = nlohmann::json::object();
    j["type"] = m.type;
    j["size"] = m.size;
    if (!m.uuid.empty() || !m.maskSvgContent.empty()) {
        Json mask = Json::object();
        mask["uuid"] = m.uuid;
        mask["svgContent"] = m.maskSvgContent;
        if (m.width > 0)
            mask["width"] = m.width;
        if (m.height > 0)
            mask["height"] = m.height;
        j["mask"] = std::move(mask);
    }
}

// ---- Chroma key and cutouts ----

void from_json(const nlohmann::json& j, ChromaState& c)
{
    c.positionX = doubleOr(j, "positionX", 0.5);
    c.positionY = doubleOr(j, "positionY", 0.5);
    c.intColor = int32Or(j, "intColor", 0);
    c.intensity = doubleOr(j, "intensity", 0.0);
    c.spill = doubleOr(j, "spill", 0.0);
}

void to_json(nlohmann::json& j, const ChromaState& c)
{
    j = nlohmann::json::object();
    j["positionX"] = c.positionX;
    j["positionY"] = c.positionY;
    j["intColor"] = c.intColor;
    j["intensity"] = c.intensity;
    j["spill"] = c.spill;
}

void from_json(const nlohmann::json& j, CutoutState& c)
{
    c.masksDirectory = stringOr(j, "masksDirectory");
    c.fallbackMasksDirectory = stringOr(j, "fallbackMasksDirectory");
    c.feather = doubleOr(j, "feather", 0.0);
    c.expand = doubleOr(j, "expand", 0.0);
}

void to_json(nlohmann::json& j, const CutoutState& c)
{
    j = nlohmann::json::object();
    j["masksDirectory"] = c.masksDirectory;
    if (!c.fallbackMasksDirectory.empty())
        j["fallbackMasksDirectory"] = c.fallbackMasksDirectory;
    j["feather"] = c.feather;
    j["expand"] = c.expand;
}

void from_json(const nlohmann::json& j, CutoutStrokeState& s)
{
    const std::int32_t type = int32Or(j, "type", 0);
    s.type = isValidCutoutStrokeType(type) ? type : 0;
    s.size = doubleOr(j, "size", 0.0);
    s.distance = doubleOr(j, "distance", 0.0);
    s.hexColor = stringOr(j, "hexColor", "FFFFFFFF");
}

void to_json(nlohmann::json& j, const CutoutStrokeState& s)
{
    j = nlohmann::json::object();
    j["type"] = s.type;
    j["size"] = s.size;
    j["distance"] = s.distance;
    j["hexColor"] = s.hexColor;
}

void from_json(const nlohmann::json& j, PhotoCutoutState& p)
{
    p.maskPath = resolveStoredProjectPath(stringOr(j, "maskPath"));
    p.imagePath = resolveStoredProjectPath(stringOr(j, "imagePath"));
    p.aiApplied = boolOr(j, "aiApplied", false);
}

void to_json(nlohmann::json& j, const PhotoCutoutState& p)
{
    j = nlohmann::json::object();
    j["maskPath"] = storableProjectPath(p.maskPath);
    j["imagePath"] = storableProjectPath(p.imagePath);
    if (p.aiApplied)
        j["aiApplied"] = true;
}

// ---- Frame image ----

void from_json(const nlohmann::json& j, FrameSvgInfo& f)
{
    f.createTimeMs = int64Or(j, "createTimeMs", 0);
    f.identifier = stringOr(j, "identifier");
    f.imagePath = stringOr(j, "imagePath");
    f.ratioWidth = int32Or(j, "ratioWidth", 0);
    f.ratioHeight = int32Or(j, "ratioHeight", 0);
    f.resourceLibraryType = int32Or(j, "resourceLibraryType", 3001);
    f.updateValidity();
}

void to_json(nlohmann::json& j, const FrameSvgInfo& f)
{
    j = nlohmann::json::object();
    j["createTimeMs"] = f.createTimeMs;
    j["identifier"] = f.identifier;
    j["imagePath"] = f.imagePath;
    j["ratioWidth"] = f.ratioWidth;
    j["ratioHeight"] = f.ratioHeight;
    j["resourceLibraryType"] = f.resourceLibraryType;
}

} // namespace kx
