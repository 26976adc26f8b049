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

std::string serializeStepText(const PageState& page)
{
    nlohmann::json doc;
    if (page.version < kOutgoingTransitionVersion) {
        to_json(doc, page);
    } else {
        PageState stored = page;
        stored.shiftTransitionsToOutgoing();
        to_json(doc, stored);
    }
    return doc.dump(2, ' ', false, nlohmann::json::error_handler_t::strict);
}

bool writeSaveJob(const ProjectSaveJob& job, std::optional<std::uint64_t>* lastStepHash)
{
    // A page or step folder of a project handed to us may be a link to a folder elsewhere: a save
    // never writes through it.
    for (const std::filesystem::path* target : { &job.stepPath, &job.briefStepPath, &job.metaPath, &job.briefPath }) {
        if (!resolvesInsideFolder(*target, job.projectDir)) {
            SPDLOG_ERROR("Save refused: '{}' leads outside the project folder '{}'", pathToUtf8(*target),
                pathToUtf8(job.projectDir));
            return false;
        }
    }
    {
        ScopedPathBaseDir base(genericUtf8(job.projectDir));
        const std::string text = serializeStepText(job.pageState);
        const std::uint64_t hash = fnv1a64(text);
        if (lastStepHash && lastStepHash->has_value() && **lastStepHash == hash) {
            SPDLOG_DEBUG("Step unchanged, write skipped: '{}'", pathToUtf8(job.stepPath));
        } else if (!writeTextToFile(job.stepPath, text)) {
            SPDLOG_ERROR("Failed to save step: '{}'", pathToUtf8(job.stepPath));
            return false;
        } else if (lastStepHash) {
            *lastStepHash = hash;
        }
    }
    if (!writeJsonToFile(job.briefStepPath, nlohmann::json(job.briefSteps)))
        return false;
    if (!writeJsonToFile(job.metaPath, nlohmann::json(job.pageMeta)))
        return false;
    if (!writeJsonToFile(job.briefPath, nlohmann::json(job.brief)))
        return false;
    SPDLOG_INFO("Step saved: '{}'", pathToUtf8(job.stepPath));
    return true;
}

} // namespace kx
