#include "project/storage/ProjectDocumentsJson.h"

#include "project/storage/JsonFields.h"

#include <spdlog/spdlog.h>

#include <exception>

namespace kx {

using namespace jsonfield;

namespace {

std::vector<std::string> readStringList(const Json& list)
{
    std::vector<std::string> out;
    out.reserve(list.size());
    for (const Json& e : list)
        out.push_back(toString(e));
    return out;
}

} // namespace

void from_json(const nlohmann::json& j, ExportSettings& s)
{
    s.fileType = int32Or(j, "fileType", 0);
    s.sizeMultiple = doubleOr(j, "sizeMultiple", 1.0);
    s.quality = int32Or(j, "quality", 80);
    s.resolutionType = int32Or(j, "resolutionType", 1080);
    s.fps = doubleOr(j, "fps", 30.0);
    s.bitrateMbps = doubleOr(j, "bitrateMbps", 10.0);
    s.colorSpace = int32Or(j, "colorSpace", 1);
    s.audioOnly = boolOr(j, "audioOnly", false);
}

void to_json(nlohmann::json& j, const ExportSettings& s)
{
    j = nlohmann::json::object();
    j["fileType"] = s.fileType;
    j["sizeMultiple"] = s.sizeMultiple;
    j["quality"] = s.quality;
    j["resolutionType"] = s.resolutionType;
    j["fps"] = s.fps;
    j["bitrateMbps"] = s.bitrateMbps;
    j["colorSpace"] = s.colorSpace;
    j["audioOnly"] = s.audioOnly;
}

void from_json(const nlohmann::json& j, ProjectBrief& b)
{
    b.version = int32Or(j, "version", 102);
    b.clientType = int32Or(j, "clientType", 5);
    b.createTimeMs = int64Or(j, "createTimeMs", 0);
    b.lastModifiedTimeMs = int64Or(j, "lastModifiedTimeMs", 0);
    b.durationMs = int64Or(j, "durationMs", 0);
    b.clipCount = int32Or(j, "clipCount", 0);
    b.draftSize = int64Or(j, "draftSize", 0);
    b.timelineScale = doubleOr(j, "timelineScale", 1.0);
    b.timelineCursor = doubleOr(j, "timelineCursor", 0.0);
    b.latestPageLocalID = stringOr(j, "latestPageLocalID");
    if (const Json* cover = member(j, "coverModel")) {
        // A damaged cover must not cost the user the whole project: fall back to no cover.
        try {
            CoverModel c;
            from_json(*cover, c);
            b.coverModel = std::move(c);
        } catch (const std::exception& e) {
            SPDLOG_WARN("ProjectBrief: CoverModel parse failed ({}); defaulting to Normal", e.what());
            b.coverModel = CoverModel {};
        } catch (...) {
            SPDLOG_WARN("ProjectBrief: CoverModel parse failed (unknown); defaulting to Normal");
            b.coverModel = CoverModel {};
        }
    }
    if (const Json* settings = member(j, "exportSettings"))
        from_json(*settings, b.exportSettings);
    b.draftSource = int32Or(j, "draftSource", 0);
    b.validateVersion = int32Or(j, "validateVersion", 1);
    b.disableChangeFrame = boolOr(j, "disableChangeFrame", false);
    if (const Json* steps = arrayMember(j, "briefSteps"))
        b.briefSteps = readStringList(*steps);
    b.name = stringOr(j, "name");
    b.deletedAtMs = int64Or(j, "deletedAtMs", 0);
}

void to_json(nlohmann::json& j, const ProjectBrief& b)
{
    j = nlohmann::json::object();
    j["version"] = b.version;
    j["clientType"] = b.clientType;
    j["createTimeMs"] = b.createTimeMs;
    j["lastModifiedTimeMs"] = b.lastModifiedTimeMs;
    j["durationMs"] = b.durationMs;
    j["clipCount"] = b.clipCount;
    j["draftSize"] = b.draftSize;
    j["timelineScale"] = b.timelineScale;
    j["timelineCursor"] = b.timelineCursor;
    j["latestPageLocalID"] = b.latestPageLocalID;
    j["briefSteps"] = b.briefSteps;
    j["coverModel"] = b.coverModel;
    j["exportSettings"] = b.exportSettings;
    j["draftSource"] = b.draftSource;
    j["validateVersion"] = b.validateVersion;
    j["disableChangeFrame"] = b.disableChangeFrame;
    j["outIdentifierMap"] = nlohmann::json::object();
    j["name"] = b.name;
    j["deletedAtMs"] = b.deletedAtMs;
}

void from_json(const nlohmann::json& j, PageMeta& m)
{
    m.version = int32Or(j, "version", 1);
    m.clientType = int32Or(j, "clientType", 5);
    m.createTimeMs = int64Or(j, "createTimeMs", 0);
    m.lastModifiedTimeMs = int64Or(j, "lastModifiedTimeMs", 0);
    m.thumbnailFileName = stringOr(j, "thumbnailFileName", "coverImage.png");
    if (const Json* steps = arrayMember(j, "steps"))
        m.steps = readStringList(*steps);
    m.durationMs = int64Or(j, "durationMs", 0);
    m.clipCount = int32Or(j, "clipCount", 0);
    m.draftSize = int64Or(j, "draftSize", 0);
    m.timelineScale = doubleOr(j, "timelineScale", 1.0);
    m.timelineCursor = doubleOr(j, "timelineCursor", 0.0);
    if (const Json* cover = member(j, "coverModel")) {
        try {
            CoverModel c;
            from_json(*cover, c);
            m.coverModel = std::move(c);
        } catch (...) {
            m.coverModel = CoverModel {};
        }
    }
    m.mDraftSource = int32Or(j, "mDraftSource", 0);
    m.templateId = stringOr(j, "templateId");
    m.templateAuthorId = stringOr(j, "templateAuthorId");
    m.templateCreationType = int32Or(j, "templateCreationType", 0);
    m.disableChangeFrame = boolOr(j, "disableChangeFrame", false);
    if (const Json* ids = member(j, "outIdentifierMap"); ids && ids->is_object()) {
        std::map<std::string, std::string> map;
        for (auto it = ids->begin(); it != ids->end(); ++it)
            map[it.key()] = toString(it.value());
        m.outIdentifierMap = std::move(map);
    }
    if (const Json* settings = member(j, "exportSettings"))
        from_json(*settings, m.exportSettings);
    m.serverID = stringOr(j, "serverID");
    m.templateAuthorName = stringOr(j, "templateAuthorName");
    m.templateUUID = stringOr(j, "templateUUID");
}

void to_json(nlohmann::json& j, const PageMeta& m)
{
    j = nlohmann::json::object();
    j["version"] = m.version;
    j["clientType"] = m.clientType;
    j["createTimeMs"] = m.createTimeMs;
    j["lastModifiedTimeMs"] = m.lastModifiedTimeMs;
    j["thumbnailFileName"] = m.thumbnailFileName;
    j["steps"] = m.steps;
    j["durationMs"] = m.durationMs;
    j["clipCount"] = m.clipCount;
    j["draftSize"] = m.draftSize;
    j["timelineScale"] = m.timelineScale;
    j["timelineCursor"] = m.timelineCursor;
    j["coverModel"] = m.coverModel;
    j["mDraftSource"] = m.mDraftSource;
    j["templateId"] = m.templateId;
    j["templateAuthorId"] = m.templateAuthorId;
    j["templateCreationType"] = m.templateCreationType;
    j["disableChangeFrame"] = m.disableChangeFrame;
    nlohmann::json ids = nlohmann::json::object();
    for (const auto& [key, value] : m.outIdentifierMap)
        ids[key] = value;
    j["outIdentifierMap"] = std::move(ids);
    if (!m.serverID.empty())
        j["serverID"] = m.serverID;
    if (!m.templateAuthorName.empty())
        j["templateAuthorName"] = m.templateAuthorName;
    if (!m.templateUUID.empty())
        j["templateUUID"] = m.templateUUID;
    j["exportSettings"] = m.exportSettings;
}

void from_json(const nlohmann::json& j, BriefStepPage& p)
{
    p.localID = stringOr(j, "localID");
    p.step = stringOr(j, "step");
}

void to_json(nlohmann::json& j, const BriefStepPage& p)
{
    j = nlohmann::json::object();
    j["localID"] = p.localID;
    j["step"] = p.step;
}

void from_json(const nlohmann::json& j, BriefStep& s)
{
    s.latestPageLocalID = stringOr(j, "latestPageLocalID");
    if (const Json* pages = arrayMember(j, "pages")) {
        std::vector<BriefStepPage> list;
        list.reserve(pages->size());
        for (const Json& e : *pages) {
            BriefStepPage p;
            from_json(e, p);
            list.push_back(std::move(p));
        }
        s.pages = std::move(list);
    }
}

void to_json(nlohmann::json& j, const BriefStep& s)
{
    j = nlohmann::json::object();
    j["latestPageLocalID"] = s.latestPageLocalID;
    nlohmann::json pages = nlohmann::json::array();
    for (const BriefStepPage& p : s.pages)
        pages.push_back(p);
    j["pages"] = std::move(pages);
}

std::int32_t readMaxCountInZAxis(const nlohmann::json& config)
{
    return int32Or(config, "maxCountInZAxis", 5);
}

nlohmann::json projectConfigJson(std::int32_t maxCountInZAxis)
{
    nlohmann::json j = nlohmann::json::object();
    j["maxCountInZAxis"] = maxCountInZAxis;
    return j;
}

} // namespace kx
