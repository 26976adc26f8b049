#pragma once

// The on-disk form of one open project: the project folder with its fixed sub-folders and the
// documents that describe it (brief.json, Config.json, BriefSteps/<ms>.json, <page>/meta.json)
// and its latest page state (<page>/Steps/<ms>.json). Every document goes through the atomic file
// layer, so each keeps a ".kxBackupLocal" copy of its previous version and reads fall back to it.

#include "project/model/PageState.h"
#include "project/storage/ProjectDocuments.h"
#include "project/storage/ProjectSaveJob.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace kx {

class ProjectFileManager {
public:
    // Creates the twelve folders of the structure (project, Asset, Music/Built-in, Music/Custom,
    // SoundEffect, Filter, Font, Voice, BriefSteps, Denoise, <page>, <page>/Steps).
    bool createDirectoryStructure();

    // A new project folder "<parent>/<ms since epoch>" with its initial documents. `name` is only
    // logged. Nothing is removed when it fails.
    bool createProject(const std::filesystem::path& parentDir, const std::string& name, std::int32_t renderRatioWidth,
        std::int32_t renderRatioHeight);
    bool writeInitialFiles(std::int32_t renderRatioWidth, std::int32_t renderRatioHeight);

    // Reads brief, page meta and configuration. A JSON type error in brief or page meta reaches the
    // caller; nothing is ever written by an open.
    bool openProject(const std::filesystem::path& projectDir);

    // The page state of the latest step file, read with the thread's path base directory set to
    // the project folder. A JSON type error in the document reaches the caller.
    std::optional<PageState> loadLatestState();

    // Snapshot for a save; updates the brief and page meta (times unless keepTimes, duration, clip
    // count, the step and brief-step names, the fields the page meta takes from the brief).
    ProjectSaveJob buildSaveJob(const PageState& page, bool keepTimes);
    // buildSaveJob and writeSaveJob at once, always writing the step file.
    bool saveLatestState(const PageState& page, bool keepTimes);

    std::filesystem::path pageDir() const { return projectDir / pageId; }

    std::filesystem::path projectDir;
    std::string pageId; // upper-case UUID text
    ProjectBrief brief;
    PageMeta pageMeta;
    std::int32_t maxCountInZAxis = 5;
};

} // namespace kx
