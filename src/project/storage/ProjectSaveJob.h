#pragma once

// A snapshot of everything one save writes. It is built on the thread that owns the project and
// refers to nothing in the live model, so it can be written on any thread (auto-save writes it on
// its worker while editing goes on).

#include "project/model/PageState.h"
#include "project/storage/ProjectDocuments.h"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace kx {

struct ProjectSaveJob {
    std::filesystem::path projectDir;
    std::filesystem::path stepPath; // project / page id / step name
    std::filesystem::path briefStepPath; // project / brief-step name
    std::filesystem::path metaPath; // project / page id / meta.json
    std::filesystem::path briefPath; // project / brief.json
    PageState pageState;
    BriefStep briefSteps;
    PageMeta pageMeta;
    ProjectBrief brief;
};

// Writes step, brief steps, page meta and brief, in this order, stopping at the first failure.
// With a last-step hash that equals the new step text's hash the step file is not rewritten; after
// a step write the hash is updated. True when everything was written (or the step skipped).
// A JSON serialisation error (invalid UTF-8) reaches the caller.
bool writeSaveJob(const ProjectSaveJob& job, std::optional<std::uint64_t>* lastStepHash = nullptr);
// The same for a job given away: its page is serialised in place, without another copy (the job's
// page state is left moved-from).
bool writeSaveJob(ProjectSaveJob&& job, std::optional<std::uint64_t>* lastStepHash = nullptr);

// The step document's text as saved: the page state (moved to the stored transition placement for
// versions 138 and later), indented by 2, UTF-8 unescaped. Uses the thread's path base directory.
std::string serializeStepText(const PageState& page);
// The same text from a page given away: the transitions are moved in place instead of in a copy.
std::string serializeStepText(PageState&& page);

// Step files of this version and later keep each main-track transition on the outgoing slice.
inline constexpr std::int32_t kOutgoingTransitionVersion = 138;

} // namespace kx
