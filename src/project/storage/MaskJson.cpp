#include "project/storage/MaskJson.h"

#include "project/storage/JsonFields.h"

namespace kx {

using namespace jsonfield;

namespace {

constexpr std::int32_t kCustomSvgCode = 10001;

} // namespace

std::int32_t encodeMaskType(std::int32_t type, bool isForward)
{
    const std::int32_t inverted = isForward ? 1 : 0;
    if (type >= 1 && type <= 24)
        return 2 * type - 1 + inverted;
    if (type == toInt(MaskType::CustomSVG))
        return kCustomSvgCode + inverted;
    if (type == toInt(MaskType::CustomShape))
        return toInt(MaskType::CustomShape) + inverted;
    return 0;
}

void decodeMaskType(std::int32_t stored, std::int32_t& type, bool& isForward)
{
    std::int64_t code = stored; // wide, so that the lowest stored value can step down by one
    isForward = false;
    if (code != 0 && code % 2 == 0) {
        code -= 1;
        isForward = true;
    }
    if (code == 0)
        type = 0;
    else if (code == kCustomSvgCode)
        type = toInt(MaskType::CustomSVG);
    else if (code == toInt(MaskType::CustomShape))
        type = toInt(MaskType::CustomShape);
    else if (code >= 1 && code <= 47 && code % 2 != 0)
        type = static_cast<std::int32_t>((code + 1) / 2);
    else
        type = 0;
}

std::vector<MaskSubpath> rectangleCustomShapeSubpaths(double w, double h)
{
    MaskSubpath s;
    s.closed = true;
    for (const auto& [x, y] : { std::pair { -w, h }, std::pair { w, h }, std::pair { w, -h }, std::pair { -w, -h } }) {
        MaskPathPoint p;
        p.x = x;
        p.y = y;
        s.points.push_back(p);
    }
    return { s };
}

std::vector<MaskSubpath> defaultCustomShapeSubpaths()
{
    return rectangleCustomShapeSubpaths(0.25, 0.25);
}

void from_json(const nlohmann::json& j, MaskPathPoint& p)
{
    p.x = doubleOr(j, "x", 0.0);
    p.y = doubleOr(j, "y", 0.0);
    p.corner = boolOr(j, "corner", true);
    const auto handle = [&](std::string_view key) -> std::optional<double> {
        if (const Json* v = member(j, key))
            return toDouble(*v);
        return std::nullopt;
    };
    p.inHandleX = handle("inHandleX");
    p.inHandleY = handle("inHandleY");
    p.outHandleX = handle("outHandleX");
    p.outHandleY = handle("outHandleY");
}

void to_json(nlohmann::json& j, const MaskPathPoint& p)
{
    j = nlohmann::json::object();
    j["x"] = p.x;
    j["y"] = p.y;
    j["corner"] = p.corner;
    if (p.inHandleX)
        j["inHandleX"] = *p.inHandleX;
    if (p.inHandleY)
        j["inHandleY"] = *p.inHandleY;
    if (p.outHandleX)
        j["outHandleX"] = *p.outHandleX;
    if (p.outHandleY)
        j["outHandleY"] = *p.outHandleY;
}

void from_json(const nlohmann::json& j, MaskSubpath& s)
{
    s.closed = boolOr(j, "closed", true);
    s.points.clear();
    if (const Json* points = member(j, "points"); points && points->is_array()) {
        s.points.reserve(points->size());
        for (const Json& e : *points) {
            MaskPathPoint p;
            from_json(e, p);
            s.points.push_back(std::move(p));
        }
    }
}

void to_json(nlohmann::json& j, const MaskSubpath& s)
{
    j = nlohmann::json::object();
    j["closed"] = s.closed;
    nlohmann::json points = nlohmann::json::array();
    for (const MaskPathPoint& p : s.points)
        points.push_back(p);
    j["points"] = std::move(points);
}

void from_json(const nlohmann::json& j, MaskPath& p)
{
    p.subpaths.clear();
    if (const Json* subpaths = member(j, "subpaths"); subpaths && subpaths->is_array()) {
        p.subpaths.reserve(subpaths->size());
        for (const Json& e : *subpaths) {
            MaskSubpath s;
            from_json(e, s);
            p.subpaths.push_back(std::move(s));
        }
    }
}

void to_json(nlohmann::json& j, const MaskPath& p)
{
    j = nlohmann::json::object();
    nlohmann::json subpaths = nlohmann::json::array();
    for (const MaskSubpath& s : p.subpaths)
        subpaths.push_back(s);
    j["subpaths"] = std::move(subpaths);
}

void from_json(const nlohmann::json& j, MaskModel& m)
{
    decodeMaskType(int32Or(j, "type", 0), m.type, m.isForward);
    m.centerX = doubleOr(j, "centerX", 0.5);
    m.centerY = doubleOr(j, "centerY", 0.5);
    m.radius = doubleOr(j, "radius", 0.4);
    m.cornerRadius = doubleOr(j, "cornerRadius", 0.0);
    m.areaWidth = doubleOr(j, "areaWidth", 0.5);
    m.areaHeight = doubleOr(j, "areaHight", 0.5);
    m.rotation = doubleOr(j, "rotation", 0.0);
    m.spread = doubleOr(j, "spread", 0.0);
    m.scaleX = doubleOr(j, "scaleX", 1.0);
    m.scaleY = doubleOr(j, "scaleY", 1.0);
    m.customSVGContent = stringOr(j, "customSVGContent");
    m.flipHorizontal = boolOr(j, "flipHorizontal", false);
    m.flipVertical = boolOr(j, "flipVertical", false);

    if (m.type != toInt(MaskType::CustomShape)) {
        m.maskPath.reset();
        return;
    }
    MaskPath path;
    if (const Json* stored = member(j, "maskPath"))
        from_json(*stored, path);
    if (path.subpaths.empty())
        path.subpaths = defaultCustomShapeSubpaths();
    m.maskPath = std::move(path);
}

void to_json(nlohmann::json& j, const MaskModel& m)
{
    j = nlohmann::json::object();
    j["type"] = encodeMaskType(m.type, m.isForward);
    j["centerX"] = m.centerX;
    j["centerY"] = m.centerY;
    j["radius"] = m.radius;
    j["cornerRadius"] = m.cornerRadius;
    j["areaWidth"] = m.areaWidth;
    j["areaHight"] = m.areaHeight;
    j["rotation"] = m.rotation;
    j["spread"] = m.spread;
    j["scaleX"] = m.scaleX;
    j["scaleY"] = m.scaleY;
    if (!m.customSVGContent.empty())
        j["customSVGContent"] = m.customSVGContent;
    if (m.flipHorizontal)
        j["flipHorizontal"] = true;
    if (m.flipVertical)
        j["flipVertical"] = true;
    if (m.type == toInt(MaskType::CustomShape) && m.maskPath && !m.maskPath->subpaths.empty())
        j["maskPath"] = *m.maskPath;
}

} // namespace kx
