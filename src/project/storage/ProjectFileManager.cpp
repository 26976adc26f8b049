#include "project/storage/ProjectFileManager.h"

#include "project/storage/PageStateJson.h"
#include "project/storage/ProjectDocumentsJson.h"
#include "project/storage/ProjectFolders.h"
#include "project/storage/Uuid.h"
#include "utils/Paths.h"
#include "utils/json/JsonFile.h"
#include "utils/json/ProjectPaths.h"

#include <spdlog/spdlog.h>

#include <chrono>
#include <system_error>

namespace kx {

namespace fs = std::filesystem;

namespace {

std::int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool isPlainName(const std::string& name)
{
    return isSafeRelativeDocumentPath(name) && name.find_first_of("/\\") == std::string::npos;
}

} // namespace

bool ProjectFileManager::createDirectoryStructure()
{
    const fs::path page = pageDir();
    const fs::path dirs[] = { projectDir, projectDir / "Asset", projectDir / "Music" / "Built-in",
        projectDir / "Music" / "Custom", projectDir / "SoundEffect", projectDir / "Filter", projectDir / "Font",
        projectDir / "Voice", projectDir / "BriefSteps", projectDir / "Denoise", page, page / "Steps" };
    for (const fs::path& dir : dirs) {
        std::error_code ec;
        fs::create_directories(dir, ec);
        if (ec) {
            SPDLOG_ERROR("Failed to create directory: '{}' ({})", pathToUtf8(dir), ec.message());
            return false;
        }
    }
    return true;
}

bool ProjectFileManager::createProject(
    const fs::path& parentDir, const std::string& name, std::int32_t renderRatioWidth, std::int32_t renderRatioHeight)
{
    // The folder is named by the creation time in milliseconds. Two projects created within the
    // same millisecond (or after the clock stepped back) must never share a folder: the first free
    // name from that time on is claimed by creating it. When the parent cannot hold folders at
    // all, the structure creation below reports the failure.
    std::error_code ec;
    fs::create_directories(parentDir, ec);
    const std::int64_t base = nowMs();
    projectDir = parentDir / std::to_string(base);
    bool claimed = false;
    for (std::int64_t i = 0; i < 1000 && !claimed; ++i) {
        const fs::path candidate = parentDir / std::to_string(base + i);
        claimed = fs::create_directory(candidate, ec);
        if (claimed)
            projectDir = candidate;
        else if (ec)
            break;
    }
    if (!claimed && !ec) {
        SPDLOG_ERROR("Failed to create project directory structure at '{}'", pathToUtf8(projectDir));
        return false;
    }
    pageId = generateUuidV4();
    if (!createDirectoryStructure()) {
        SPDLOG_ERROR("Failed to create project directory structure at '{}'", pathToUtf8(projectDir));
        return false;
    }
    if (!writeInitialFiles(renderRatioWidth, renderRatioHeight)) {
        SPDLOG_ERROR("Failed to write initial project files");
        return false;
    }
    SPDLOG_INFO("Project created: '{}' at '{}'", name, pathToUtf8(projectDir));
    return true;
}

bool ProjectFileManager::writeInitialFiles(std::int32_t renderRatioWidth, std::int32_t renderRatioHeight)
{
    const std::int64_t t = nowMs();
    const std::string stepName = "Steps/" + std::to_string(t) + ".json";
    const std::string briefStepName = "BriefSteps/" + std::to_string(t) + ".json";

    PageState page;
    page.clientType = 5;
    page.renderRatioWidth = renderRatioWidth;
    page.renderRatioHeight = renderRatioHeight;
    page.ensureDefaultTracks();
    bool ok = false;
    {
        ScopedPathBaseDir base(genericUtf8(projectDir));
        ok = writeJsonToFile(pageDir() / utf8ToPath(stepName), nlohmann::json(page));
    }
    if (!ok)
        return false;

    pageMeta = PageMeta {};
    pageMeta.version = 1;
    pageMeta.clientType = 5;
    pageMeta.createTimeMs = t;
    pageMeta.lastModifiedTimeMs = t;
    pageMeta.steps.push_back(stepName);
    if (!writeJsonToFile(pageDir() / "meta.json", nlohmann::json(pageMeta)))
        return false;

    BriefStep briefStep;
    briefStep.latestPageLocalID = pageId;
    briefStep.pages.push_back(BriefStepPage { pageId, "/" + pageId + "/" + stepName });
    if (!writeJsonToFile(projectDir / utf8ToPath(briefStepName), nlohmann::json(briefStep)))
        return false;

    brief = ProjectBrief {};
    brief.version = 101;
    brief.clientType = 5;
    brief.createTimeMs = t;
    brief.lastModifiedTimeMs = t;
    brief.latestPageLocalID = pageId;
    brief.briefSteps.push_back(briefStepName);
    if (!writeJsonToFile(projectDir / "brief.json", nlohmann::json(brief)))
        return false;

    maxCountInZAxis = 5;
    return writeJsonToFile(projectDir / "Config.json", projectConfigJson(maxCountInZAxis));
}

bool ProjectFileManager::openProject(const fs::path& dir)
{
    projectDir = dir;
    const std::optional<nlohmann::json> briefDoc = readJsonFromFile(projectDir / "brief.json");
    if (!briefDoc) {
        SPDLOG_ERROR("Failed to read brief.json from '{}'", pathToUtf8(projectDir));
        return false;
    }
    ProjectBrief readBrief;
    from_json(*briefDoc, readBrief);
    brief = std::move(readBrief);
    pageId = brief.latestPageLocalID;
    if (pageId.empty()) {
        SPDLOG_ERROR("No page found in project '{}'", pathToUtf8(projectDir));
        return false;
    }
    if (!isPlainName(pageId)) {
        // The page id names a folder; one that leads elsewhere would make saves write outside the
        // project.
        SPDLOG_ERROR("Unsafe page id '{}' in project '{}'", pageId, pathToUtf8(projectDir));
        return false;
    }

    const std::optional<nlohmann::json> metaDoc = readJsonFromFile(pageDir() / "meta.json");
    if (!metaDoc) {
        SPDLOG_ERROR("Failed to read meta.json for page '{}'", pageId);
        return false;
    }
    PageMeta readMeta;
    from_json(*metaDoc, readMeta);
    pageMeta = std::move(readMeta);

    if (const std::optional<nlohmann::json> config = readJsonFromFile(projectDir / "Config.json")) {
        // The configuration never makes the open fail, not even when its value has the wrong type.
        try {
            maxCountInZAxis = readMaxCountInZAxis(*config);
        } catch (const nlohmann::json::exception& e) {
            SPDLOG_WARN("Ignoring unreadable Config.json in '{}': {}", pathToUtf8(projectDir), e.what());
        }
    }
    SPDLOG_INFO("Project opened: '{}'", pathToUtf8(projectDir));
    return true;
}

std::optional<PageState> ProjectFileManager::loadLatestState()
{
    if (pageMeta.steps.empty()) {
        SPDLOG_ERROR("No steps found in page meta");
        return std::nullopt;
    }
    const std::string& latest = pageMeta.steps.back();
    const fs::path file = pageDir() / utf8ToPath(latest);
    if (!isSafeRelativeDocumentPath(latest)) {
        SPDLOG_ERROR("Failed to read latest step: '{}'", pathToUtf8(file));
        return std::nullopt;
    }
    const std::optional<nlohmann::json> doc = readJsonFromFile(file);
    if (!doc) {
        SPDLOG_ERROR("Failed to read latest step: '{}'", pathToUtf8(file));
        return std::nullopt;
    }
    ScopedPathBaseDir base(genericUtf8(projectDir));
    PageState page;
    from_json(*doc, page);
    return page;
}

ProjectSaveJob ProjectFileManager::buildSaveJob(const PageState& page, bool keepTimes)
{
    // Names come from the documents; one that would lead out of the project folder is replaced
    // by a fresh name instead of being written to.
    std::string stepName;
    if (!pageMeta.steps.empty() && isSafeRelativeDocumentPath(pageMeta.steps.back()))
        stepName = pageMeta.steps.back();
    else
        stepName = "Steps/" + std::to_string(nowMs()) + ".json";
    pageMeta.steps = { stepName };

    if (!keepTimes) {
        const std::int64_t now = nowMs();
        brief.lastModifiedTimeMs = now;
        pageMeta.lastModifiedTimeMs = now;
    }
    brief.durationMs = page.mDurationMs;
    brief.clipCount = page.videoTracks.empty() ? 0 : static_cast<std::int32_t>(page.videoTracks.front().items.size());

    std::string briefStepName;
    if (!brief.briefSteps.empty() && isSafeRelativeDocumentPath(brief.briefSteps.back()))
        briefStepName = brief.briefSteps.back();
    else
        briefStepName = "BriefSteps/" + std::to_string(nowMs()) + ".json";
    brief.briefSteps = { briefStepName };

    pageMeta.durationMs = brief.durationMs;
    pageMeta.clipCount = brief.clipCount;
    pageMeta.draftSize = brief.draftSize;
    pageMeta.timelineScale = brief.timelineScale;
    pageMeta.timelineCursor = brief.timelineCursor;
    pageMeta.coverModel = brief.coverModel;
    pageMeta.mDraftSource = brief.draftSource;

    ProjectSaveJob job;
    job.projectDir = projectDir;
    job.stepPath = pageDir() / utf8ToPath(stepName);
    job.briefStepPath = projectDir / utf8ToPath(briefStepName);
    job.metaPath = pageDir() / "meta.json";
    job.briefPath = projectDir / "brief.json";
    job.pageState = page;
    job.pageMeta = pageMeta;
    job.brief = brief;
    job.briefSteps.latestPageLocalID = pageId;
    job.briefSteps.pages.push_back(BriefStepPage { pageId, "/" + pageId + "/" + stepName });
    return job;
}

bool ProjectFileManager::saveLatestState(const PageState& page, bool keepTimes)
{
    return writeSaveJob(buildSaveJob(page, keepTimes), nullptr);
}

} // namespace kx
