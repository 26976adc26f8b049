#include "project/storage/ProjectSaveJob.h"

#include "project/storage/Fnv1a.h"
#include "project/storage/PageStateJson.h"
#include "project/storage/ProjectContainment.h"
#include "project/storage/ProjectDocumentsJson.h"
#include "project/storage/ProjectFolders.h"
#include "utils/Paths.h"
#include "utils/json/JsonFile.h"
#include "utils/json/ProjectPaths.h"

#include <spdlog/spdlog.h>

namespace kx {

namespace {

// The step text of a page whose transitions already stand where they are stored.
std::string dumpStep(const PageState& stored)
{
    nlohmann::json doc;
    to_json(doc, stored);
    return doc.dump(2, ' ', false, nlohmann::json::error_handler_t::strict);
}

bool writeStepText(const ProjectSaveJob& job, const std::string& text, std::optional<std::uint64_t>* lastStepHash)
{
    const std::uint64_t hash = fnv1a64(text);
    if (lastStepHash && lastStepHash->has_value() && **lastStepHash == hash) {
        SPDLOG_DEBUG("Step unchanged, write skipped: '{}'", pathToUtf8(job.stepPath));
    } else if (!writeTextToFile(job.stepPath, text)) {
        SPDLOG_ERROR("Failed to save step: '{}'", pathToUtf8(job.stepPath));
        return false;
    } else if (lastStepHash) {
        *lastStepHash = hash;
    }
    return true;
}

// A page or step folder of a project handed to us may be a link to a folder elsewhere: a save
// never writes through it.
bool saveTargetsInsideProject(const ProjectSaveJob& job)
{
    for (const std::filesystem::path* target : { &job.stepPath, &job.briefStepPath, &job.metaPath, &job.briefPath }) {
        if (!resolvesInsideFolder(*target, job.projectDir)) {
            SPDLOG_ERROR("Save refused: '{}' leads outside the project folder '{}'", pathToUtf8(*target),
                pathToUtf8(job.projectDir));
            return false;
        }
    }
    return true;
}

bool writeOtherDocuments(const ProjectSaveJob& job)
{
    if (!writeJsonToFile(job.briefStepPath, nlohmann::json(job.briefSteps)))
        return false;
    if (!writeJsonToFile(job.metaPath, nlohmann::json(job.pageMeta)))
        return false;
    if (!writeJsonToFile(job.briefPath, nlohmann::json(job.brief)))
        return false;
    SPDLOG_INFO("Step saved: '{}'", pathToUtf8(job.stepPath));
    return true;
}

} // namespace

std::string serializeStepText(const PageState& page)
{
    if (page.version < kOutgoingTransitionVersion)
        return dumpStep(page);
    PageState stored = page;
    stored.shiftTransitionsToOutgoing();
    return dumpStep(stored);
}

std::string serializeStepText(PageState&& page)
{
    if (page.version >= kOutgoingTransitionVersion)
        page.shiftTransitionsToOutgoing();
    return dumpStep(page);
}

bool writeSaveJob(const ProjectSaveJob& job, std::optional<std::uint64_t>* lastStepHash)
{
    if (!saveTargetsInsideProject(job))
        return false;
    {
        ScopedPathBaseDir base(genericUtf8(job.projectDir));
        if (!writeStepText(job, serializeStepText(job.pageState), lastStepHash))
            return false;
    }
    return writeOtherDocuments(job);
}

bool writeSaveJob(ProjectSaveJob&& job, std::optional<std::uint64_t>* lastStepHash)
{
    if (!saveTargetsInsideProject(job))
        return false;
    {
        ScopedPathBaseDir base(genericUtf8(job.projectDir));
        if (!writeStepText(job, serializeStepText(std::move(job.pageState)), lastStepHash))
            return false;
    }
    return writeOtherDocuments(job);
}

} // namespace kx
