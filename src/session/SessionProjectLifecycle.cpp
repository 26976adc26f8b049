#include "session/SessionProjectLifecycle.h"

#include "core/cache/MediaSourceCache.h"
#include "core/pictogram/PictogramWorker.h"
#include "editor/CommandStack.h"
#include "project/invariants/MainTrackInvariant.h"
#include "project/project/Project.h"
#include "project/storage/AvatarDownload.h"
#include "project/storage/PageStateJson.h"
#include "render/titles/TitleTemplateRegistry.h"
#include "session/AutoSaveSnapshots.h"
#include "session/AutoSaveWorker.h"
#include "session/EditorSession.h"
#include "session/PinManager.h"
#include "session/SessionRepairs.h"
#include "session/SessionTracks.h"
#include "utils/Paths.h"
#include "utils/json/JsonFile.h"
#include "utils/json/ProjectPaths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <exception>
#include <limits>
#include <stdexcept>

namespace kx {

namespace {

std::string logPath(const QString& path)
{
    return stripBaseDirPrefix(path.toStdString());
}

} // namespace

SessionProjectLifecycle::SessionProjectLifecycle(EditorSession* session)
    : SessionProjectLifecycle(session, AutoSaveTimings {})
{
}

SessionProjectLifecycle::SessionProjectLifecycle(EditorSession* session, AutoSaveTimings timings)
    : QObject(session)
    , m_session(session)
    , m_worker(std::make_unique<AutoSaveWorker>())
{
    setObjectName(QStringLiteral("kxSessionProjectLifecycle"));
    m_debounce.setSingleShot(true);
    setAutoSaveTimings(timings);
    connect(&m_tick, &QTimer::timeout, this, &SessionProjectLifecycle::onAutoSaveTick);
    connect(&m_debounce, &QTimer::timeout, this, &SessionProjectLifecycle::runAutoSave);
    connect(m_worker.get(), &AutoSaveWorker::jobFinished, this, &SessionProjectLifecycle::onAutoSaveFinished,
        Qt::QueuedConnection);
    connect(m_session, &EditorSession::undoStateChanged, this, &SessionProjectLifecycle::scheduleAutoSave);
    if (Project* project = m_session->project())
        connect(project, &Project::stateChanged, this, &SessionProjectLifecycle::scheduleAutoSave);
    m_tick.start();
}

SessionProjectLifecycle::~SessionProjectLifecycle()
{
    // The session is already torn down here (this is its child): only the worker is stopped, after
    // it has written a job that was still waiting.
    m_debounce.stop();
    m_tick.stop();
    m_worker.reset();
}

void SessionProjectLifecycle::shutdownAutoSave()
{
    m_tick.stop();
    quiesceAutoSave();
    if (Project* project = m_session->project())
        project->disconnect(this);
    m_session->disconnect(this);
}

SessionProjectLifecycle* SessionProjectLifecycle::of(const EditorSession* session)
{
    if (!session)
        return nullptr;
    return session->findChild<SessionProjectLifecycle*>(
        QStringLiteral("kxSessionProjectLifecycle"), Qt::FindDirectChildrenOnly);
}

void SessionProjectLifecycle::setAutoSaveTimings(AutoSaveTimings timings)
{
    m_timings = timings;
    m_debounce.setInterval(std::max(1, timings.debounceMs));
    m_tick.setInterval(std::max(1, timings.tickMs));
}

// ---- Lifecycle ----

void SessionProjectLifecycle::newProject(const QString& path)
{
    quiesceAutoSave();
    tpl::setProjectTitleTemplateDir({});
    Project* project = m_session->project();
    const QFileInfo info(path);
    const std::filesystem::path parent = toFsPath(info.absolutePath());
    if (!project->create(parent, info.fileName().toStdString(), 1080, 1080)) {
        spdlog::error("EditorSession::newProject failed for path: {}", logPath(path));
        return;
    }
    resetTransientPlaybackState();
    refreshTitle();
    if (PictogramWorker* w = m_session->pictogramWorker())
        w->start();
    autoSelectFirstMainTrackSlice();
    emitProjectResetSignals();
}

void SessionProjectLifecycle::openProject(const QString& path)
{
    quiesceAutoSave();
    Project* project = m_session->project();
    if (!project->open(toFsPath(path))) {
        spdlog::error("EditorSession::openProject failed for path: {}", logPath(path));
        return;
    }
    tpl::setProjectTitleTemplateDir(project->directory() / "TitleTemplate");
    const SessionTracks* tracks = SessionTracks::of(m_session);
    if (runEarlyOpenRepairs(*project, { tracks ? tracks->subTrackExtensionEnabled() : true }))
        project->recalculateDuration();
    checkMainTrackContiguity(project->currentState(), "openProject");
    resetTransientPlaybackState();
    refreshTitle();
    if (PictogramWorker* w = m_session->pictogramWorker())
        w->start();
    if (runLateOpenRepairs(*project))
        project->recalculateDuration();
    // The repairs may have changed the page; index and snapshot follow it before anything reads them.
    m_session->rebuildUuidIndex();
    m_session->rebuildCompositionSnapshot();
    autoSelectFirstMainTrackSlice();
    if (!m_session->selectedClipId().isEmpty())
        spdlog::info("EditorSession::openProject: auto-selected first main-track slice uuid={}",
            m_session->selectedClipId().toStdString());
    emitProjectResetSignals();

    QPointer<EditorSession> guard(m_session);
    QMetaObject::invokeMethod(
        m_session,
        [guard] {
            if (guard && guard->hasProject())
                emit guard->playheadMsChanged();
        },
        Qt::QueuedConnection);
}

void SessionProjectLifecycle::saveProject()
{
    Project* project = m_session->project();
    if (!project || !project->isOpen())
        return;
    quiesceAutoSave();
    if (!project->save(false)) {
        spdlog::error("EditorSession::saveProject failed");
        return;
    }
    discardStaleSnapshot();
}

void SessionProjectLifecycle::closeProject()
{
    Project* project = m_session->project();
    if (!project || !project->isOpen())
        return;
    quiesceAutoSave();
    stopPerProjectWorkers();
    if (!project->close())
        spdlog::error("EditorSession::closeProject: save-on-close failed; unsaved edits were lost");
    resetTransientPlaybackState();
    QFile::remove(QDir::tempPath() + QStringLiteral("/kx_cover_preview.png"));
    const bool hadTitle = !m_title.isEmpty();
    m_title.clear();
    m_session->selectClip({}, true);
    if (!m_session->trimClipId().isEmpty())
        m_session->setTrimClipId({});
    if (hadTitle)
        emit projectTitleChanged();
    emitProjectResetSignals();
}

void SessionProjectLifecycle::stopPerProjectWorkers()
{
    if (MediaSourceCache* cache = m_session->mediaSourceCache())
        cache->clear();
    if (PictogramWorker* w = m_session->pictogramWorker())
        w->stop();
}

void SessionProjectLifecycle::resetTransientPlaybackState()
{
    if (CommandStack* stack = m_session->commandStack())
        stack->clear();
    if (!m_session->isInMacro())
        emit m_session->undoStateChanged();
    m_session->setPlayheadUs(0);
    m_session->setPlaying(false);
    m_session->setPreviewOverrideUs(-1);
    if (MediaSourceCache* cache = m_session->mediaSourceCache())
        cache->clear();
}

std::int64_t SessionProjectLifecycle::mainTrackFirstStartUs() const
{
    const Project* project = m_session->project();
    if (!project || !project->isOpen() || project->currentState().videoTracks.empty())
        return 0;
    const auto& slices = project->currentState().videoTracks.front().items;
    if (slices.empty())
        return 0;
    std::int64_t first = std::numeric_limits<std::int64_t>::max();
    for (const VideoSlice& s : slices)
        first = std::min(first, s.startTimeUs);
    return first;
}

void SessionProjectLifecycle::autoSelectFirstMainTrackSlice()
{
    QString pick;
    const Project* project = m_session->project();
    if (project && project->isOpen() && !project->currentState().videoTracks.empty()) {
        const auto& slices = project->currentState().videoTracks.front().items;
        const VideoSlice* best = nullptr;
        for (const VideoSlice& s : slices)
            if (!best || s.startTimeUs < best->startTimeUs)
                best = &s; // strict: the earlier slice wins a tie
        if (best)
            pick = QString::fromStdString(best->uuid);
    }
    // selectClip sets the selection frame by the selection and clears another trim target.
    m_session->selectClip(pick, true);
    if (!m_session->trimClipId().isEmpty())
        m_session->setTrimClipId({});
    if (!pick.isEmpty())
        m_session->setPlayheadUs(mainTrackFirstStartUs());
}

void SessionProjectLifecycle::emitProjectResetSignals()
{
    // Pins are run-time state: anchor the loaded items to the main-track sections.
    if (m_session->hasProject())
        PinManager::rebuildAllPins(m_session->project()->currentState());
    emit m_session->projectChanged();
    emit m_session->projectCanvasSizeChanged();
    emit m_session->currentPageChanged();
    emit m_session->playheadMsChanged();
    emit m_session->durationMsChanged();
    emit m_session->playingChanged();
    emit projectTitleChanged();
}

void SessionProjectLifecycle::refreshTitle()
{
    const Project* project = m_session->project();
    m_title = formatProjectDate(project->brief(), project->directory());
}

void SessionProjectLifecycle::setProjectTitle(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || trimmed == m_title)
        return;
    m_title = trimmed;
    Project* project = m_session->project();
    if (project && project->isOpen())
        project->setProjectName(trimmed.toStdString());
    emitProjectResetSignals();
}

QString SessionProjectLifecycle::projectTitle() const
{
    return m_session->hasProject() ? m_title : QString();
}

QString SessionProjectLifecycle::projectDirPath() const
{
    const Project* project = m_session->project();
    return project && project->isOpen() ? toQString(project->directory()) : QString();
}

// ---- Auto-save ----

void SessionProjectLifecycle::scheduleAutoSave()
{
    const Project* project = m_session->project();
    if (!project || !project->isOpen())
        return;
    if (!m_debounce.isActive()) {
        m_burst.start();
        m_debounce.start();
        return;
    }
    if (m_burst.isValid() && m_burst.elapsed() >= m_timings.burstCapMs)
        return; // a continuous burst is saved at most the cap after its first change
    m_debounce.start();
}

void SessionProjectLifecycle::onAutoSaveTick()
{
    const Project* project = m_session->project();
    if (project && project->isDirty() && !m_debounce.isActive())
        runAutoSave();
}

void SessionProjectLifecycle::runAutoSave()
{
    Project* project = m_session->project();
    if (!project || !project->isOpen() || !project->isDirty() || m_session->isInMacro())
        return;
    if (CommandStack* stack = m_session->commandStack(); stack && stack->hasOpenMacro())
        return;
    if (m_inFlight && project->revision() == m_inFlightGeneration)
        return;
    QElapsedTimer watch;
    watch.start();
    auto prepared = project->prepareAutoSaveJob();
    if (!prepared)
        return;
    const qint64 ms = watch.elapsed();
    if (ms > 8)
        spdlog::warn("auto-save: GUI-thread prepare took {} ms", ms);
    else
        spdlog::debug("auto-save: GUI-thread prepare took {} ms", ms);
    m_inFlight = true;
    m_inFlightGeneration = prepared->second;
    m_worker->submit(std::move(prepared->first), static_cast<std::uint64_t>(prepared->second), m_token);
}

void SessionProjectLifecycle::onAutoSaveFinished(
    quint64 token, quint64 generation, bool ok, qint64 savedAtMs, qint64 elapsedMs)
{
    Project* project = m_session->project();
    if (token != m_token || !project || !project->isOpen())
        return;
    if (static_cast<std::int64_t>(generation) == m_inFlightGeneration)
        m_inFlight = false;
    if (!ok) {
        spdlog::error("auto-save: background write failed");
        return;
    }
    spdlog::info("auto-save: saved project in {} ms", elapsedMs);
    project->markSavedAtRevision(static_cast<std::int64_t>(generation));
    discardStaleSnapshot();
    m_lastAutoSaveMs = savedAtMs;
    emit autoSaved(savedAtMs);
    if (project->isDirty())
        scheduleAutoSave();
}

void SessionProjectLifecycle::quiesceAutoSave()
{
    m_debounce.stop();
    m_worker->waitUntilIdle();
    m_worker->invalidateLastWrite();
    ++m_token;
    m_inFlight = false;
    if (m_lastAutoSaveMs != 0) {
        m_lastAutoSaveMs = 0;
        emit autoSaved(0);
    }
}

// ---- Recovery files ----

void SessionProjectLifecycle::discardStaleSnapshot()
{
    const Project* project = m_session->project();
    if (!project || !project->isOpen())
        return;
    const QString path = autoSaveSnapshotPath(toQString(project->directory().filename()));
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    if (QFile::remove(path))
        spdlog::info("snapshot discarded after clean save: '{}'", path.toStdString());
    else
        spdlog::warn("snapshot discard failed after clean save: '{}'", path.toStdString());
}

QVariantList SessionProjectLifecycle::unfinishedSessions() const
{
    QString excluded;
    const Project* project = m_session->project();
    if (project && project->isOpen())
        excluded = toQString(project->directory().filename());
    QVariantList list = scanAutoSaveSnapshots(autoSaveSessionsDir(), excluded, QDateTime::currentMSecsSinceEpoch());
    spdlog::info("found {} unfinished sessions", list.size());
    return list;
}

bool SessionProjectLifecycle::recoverSnapshot(const QString& uuid)
{
    const QString path = autoSaveSnapshotPath(uuid);
    if (path.isEmpty()) {
        spdlog::warn("recoverSnapshot: empty path for uuid '{}'", uuid.toStdString());
        return false;
    }
    const auto json = readJsonFromFile(toFsPath(path));
    if (!json || !json->is_object()) {
        spdlog::warn("recoverSnapshot: failed to read '{}'", path.toStdString());
        return false;
    }
    const auto original = json->find("originalPath");
    if (original == json->end() || !original->is_string()) {
        spdlog::warn("recoverSnapshot: missing 'originalPath' in '{}'", path.toStdString());
        return false;
    }
    const QString originalPath = QString::fromStdString(original->get<std::string>());
    if (originalPath.isEmpty() || !QFileInfo::exists(originalPath)) {
        spdlog::warn("recoverSnapshot: original path '{}' missing", logPath(originalPath));
        return false;
    }
    openProject(originalPath);
    Project* project = m_session->project();
    if (!project->isOpen()) {
        spdlog::warn("recoverSnapshot: openProject('{}') failed", logPath(originalPath));
        return false;
    }
    PageState state;
    try {
        const auto it = json->find("state");
        if (it == json->end() || !it->is_object())
            throw std::runtime_error("no 'state' object");
        ScopedPathBaseDir base(pathToUtf8(project->directory()));
        from_json(*it, state);
    } catch (const std::exception& e) {
        spdlog::warn("recoverSnapshot: state parse failed: {}", e.what());
        return false;
    }
    project->currentState() = std::move(state);
    project->recalculateDuration();
    project->markModified();
    m_session->rebuildUuidIndex();
    m_session->rebuildCompositionSnapshot();
    emitProjectResetSignals();
    spdlog::info("snapshot recovered: uuid={} originalPath='{}'", uuid.toStdString(), logPath(originalPath));
    return true;
}

bool SessionProjectLifecycle::discardSnapshot(const QString& uuid)
{
    const QString path = autoSaveSnapshotPath(uuid);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return false;
    if (QFile::remove(path)) {
        spdlog::info("snapshot discarded: '{}'", path.toStdString());
        return true;
    }
    spdlog::warn("snapshot discard failed: '{}'", path.toStdString());
    return false;
}

} // namespace kx
