#pragma once

// The small documents of a project folder that describe the project and its pages without
// loading a page: the brief (brief.json), the page meta (<page>/meta.json), the brief-steps
// record (BriefSteps/<ms>.json) and the two records they share, the cover and the export settings.

#include "project/model/CoverModel.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kx {

struct ExportSettings {
    std::int32_t fileType = 0;
    double sizeMultiple = 1.0;
    std::int32_t quality = 80;
    std::int32_t resolutionType = 1080;
    double fps = 30.0;
    double bitrateMbps = 10.0;
    std::int32_t colorSpace = 1;
    bool audioOnly = false;

    bool operator==(const ExportSettings&) const = default;
};

struct ProjectBrief {
    std::int32_t version = 102; // new projects write 101
    std::int32_t clientType = 5;
    std::int64_t createTimeMs = 0;
    std::int64_t lastModifiedTimeMs = 0;
    std::int64_t durationMs = 0;
    std::int32_t clipCount = 0;
    std::int64_t draftSize = 0;
    double timelineScale = 1.0;
    double timelineCursor = 0.0;
    std::string latestPageLocalID;
    // Brief-steps documents relative to the project folder; the last one is current.
    std::vector<std::string> briefSteps;
    CoverModel coverModel;
    ExportSettings exportSettings;
    std::int32_t draftSource = 0;
    std::int32_t validateVersion = 1;
    bool disableChangeFrame = false;
    std::string name;
    std::int64_t deletedAtMs = 0; // 0 while the project is not in the trash

    bool operator==(const ProjectBrief&) const = default;
};

struct PageMeta {
    std::int32_t version = 1;
    std::int32_t clientType = 5;
    std::int64_t createTimeMs = 0;
    std::int64_t lastModifiedTimeMs = 0;
    std::string thumbnailFileName = "coverImage.png";
    // Step files relative to the page folder; the last one holds the current state.
    std::vector<std::string> steps;
    std::int64_t durationMs = 0;
    std::int32_t clipCount = 0;
    std::int64_t draftSize = 0;
    double timelineScale = 1.0;
    double timelineCursor = 0.0;
    CoverModel coverModel;
    std::int32_t mDraftSource = 0;
    std::string templateId;
    std::string templateAuthorId;
    std::int32_t templateCreationType = 0;
    bool disableChangeFrame = false;
    std::map<std::string, std::string> outIdentifierMap;
    std::string serverID;
    std::string templateAuthorName;
    std::string templateUUID;
    ExportSettings exportSettings;

    bool operator==(const PageMeta&) const = default;
};

struct BriefStepPage {
    std::string localID; // the page id
    std::string step; // "/" + page id + "/" + step name

    bool operator==(const BriefStepPage&) const = default;
};

struct BriefStep {
    std::string latestPageLocalID;
    std::vector<BriefStepPage> pages;

    bool operator==(const BriefStep&) const = default;
};

} // namespace kx
