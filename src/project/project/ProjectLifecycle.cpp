// Opening, creating, saving and closing the project folder.
#include "project/invariants/MainTrackInvariant.h"
#include "project/page/GapSlices.h"
#include "project/project/Project.h"
#include "utils/Paths.h"

#include <spdlog/spdlog.h>

#include <exception>

namespace kx {

namespace {

template <typename Track> void giveTracksUuids(std::vector<Track>& tracks)
{
    for (Track& track : tracks) {
        if (track.uuid.empty()) {
            track.uuid = newSliceUuid();
        }
    }
}

} // namespace

bool Project::open(const std::filesystem::path& folder)
{
    close();
    std::optional<PageState> loaded;
    try {
        if (m_files.openProject(folder)) {
            loaded = m_files.loadLatestState();
        }
    } catch (const std::exception& e) {
        // A document of the right syntax but the wrong shape: the project is as unreadable as a
        // missing one. Nothing has been written.
        SPDLOG_ERROR("Project::open: unreadable document in '{}': {}", pathToUtf8(folder), e.what());
        loaded.reset();
    }
    if (!loaded) {
        SPDLOG_ERROR("Failed to load state from project '{}'", pathToUtf8(folder));
        resetToClosed();
        return false;
    }
    m_page = std::move(*loaded);
    normalizeLoadedPage();
    recalculateDuration();
    coverModel = m_files.brief.coverModel;
    m_open = true;
    m_dirty = false;
    m_extendBlocked = false;
    ++m_revision;
    emit opened();
    return true;
}

bool Project::create(const std::filesystem::path& parentFolder, const std::string& name, std::int32_t canvasWidth,
    std::int32_t canvasHeight)
{
    close();
    std::optional<PageState> loaded;
    try {
        if (!m_files.createProject(parentFolder, name, canvasWidth, canvasHeight)) {
            resetToClosed();
            return false;
        }
        loaded = m_files.loadLatestState();
    } catch (const std::exception& e) {
        SPDLOG_ERROR("Project::create: '{}': {}", pathToUtf8(parentFolder), e.what());
        loaded.reset();
    }
    if (!loaded) {
        SPDLOG_ERROR("Failed to load initial state after project creation");
        resetToClosed();
        return false;
    }
    m_page = std::move(*loaded);
    normalizeLoadedPage();
    recalculateDuration();
    coverModel = m_files.brief.coverModel;
    m_open = true;
    m_dirty = false;
    m_extendBlocked = false;
    ++m_revision;
    emit opened();
    return true;
}

bool Project::close()
{
    if (!m_open) {
        return true;
    }
    const bool ok = !m_dirty || writeLatestState(false);
    resetToClosed();
    ++m_revision;
    emit closed();
    return ok;
}

bool Project::save(bool keepModificationTime)
{
    if (!m_open) {
        return false;
    }
    if (!m_dirty) {
        return true;
    }
    return writeLatestState(keepModificationTime);
}

std::optional<std::pair<ProjectSaveJob, std::int64_t>> Project::prepareAutoSaveJob()
{
    if (!m_open || !m_dirty) {
        return std::nullopt;
    }
    checkMainTrackContiguity(m_page, "autosave");
    m_files.brief.coverModel = coverModel;
    ProjectSaveJob job = m_files.buildSaveJob(m_page, false);
    return std::make_pair(std::move(job), m_revision);
}

void Project::markSavedAtRevision(std::int64_t generation)
{
    if (!m_open || m_revision != generation) {
        return;
    }
    m_dirty = false;
    emit saved();
}

bool Project::writeLatestState(bool keepModificationTime)
{
    checkMainTrackContiguity(m_page, "save");
    m_files.brief.coverModel = coverModel;
    bool ok = false;
    try {
        ok = m_files.saveLatestState(m_page, keepModificationTime);
    } catch (const std::exception& e) {
        // Text that is not valid UTF-8 cannot be serialised; the files stay as they were.
        SPDLOG_ERROR("Project::save: '{}': {}", pathToUtf8(m_files.projectDir), e.what());
    }
    if (!ok) {
        SPDLOG_ERROR("Failed to save project step");
        return false;
    }
    m_dirty = false;
    emit saved();
    return true;
}

void Project::resetToClosed()
{
    m_files = ProjectFileManager {};
    m_page = PageState {};
    coverModel = CoverModel {};
    m_open = false;
    m_dirty = false;
    m_extendBlocked = false;
}

// What every loaded page goes through before it is shown: each kind of track exists and has an
// identity, main-track transitions are in their in-memory place (into slice i from slice i - 1),
// the first main-track slice has none, and no cross is longer than its junction allows.
void Project::normalizeLoadedPage()
{
    m_page.ensureDefaultTracks();
    giveTracksUuids(m_page.videoTracks);
    giveTracksUuids(m_page.audioTracks);
    giveTracksUuids(m_page.subtitleTracks);
    if (m_page.version >= kOutgoingTransitionVersion) {
        m_page.shiftTransitionsToIncoming();
    }
    VideoTrack* main = m_page.mainTrack();
    if (main != nullptr && !main->items.empty() && !(main->items.front().transition == TransitionModel {})) {
        main->items.front().transition = TransitionModel {};
    }
    revalidateMainTransitions();
}

} // namespace kx
