// SRT files imported into a subtitle track: at once without an undo step, or parsed by a pool
// job and inserted eight cues per event-loop turn inside one "Import SRT" macro that a cancel
// unwinds; the composition is rebuilt once when that macro closes.

#include "session/SessionTextItems.h"

#include "editor/CommandStack.h"
#include "editor/commands/TimelineStructureCommands.h"
#include "project/project/Project.h"
#include "project/srt/SrtImportJob.h"
#include "project/srt/SrtImporter.h"
#include "project/storage/Uuid.h"
#include "session/EditorSession.h"
#include "session/SessionTracks.h"

#include <QTimer>
#include <spdlog/spdlog.h>

namespace kx {

namespace {
constexpr QChar kKeySeparator(0x1F);

std::size_t lastRowOf(const PageState& page, const std::string& trackUuid)
{
    for (const SubtitleTrack& t : page.subtitleTracks)
        if (t.uuid == trackUuid)
            return t.items.empty() ? 0 : t.items.size() - 1;
    return 0;
}
} // namespace

void applySrtCueLook(SubtitleItem& cue, const std::string& importId)
{
    cue.uuid = generateUuidV4();
    cue.fontFamily = "Inter";
    cue.fontStyle = "Bold";
    cue.bold = true;
    cue.fontPointSize = 18.0;
    cue.borderEnabled = true;
    cue.strokeWidth = 10.0;
    cue.widthBehavior = 1;
    cue.widthNorm = 0.8;
    cue.titleType = kSrtImportTitleType;
    cue.srtImported = true;
    cue.srtImportId = importId;
}

bool SessionTextItems::addSrtCueToTrack(const std::string& trackUuid, SubtitleItem cue, const std::string& importId)
{
    applySrtCueLook(cue, importId);
    Project* project = m_session->project();
    if (!project->addSubtitleItemKeepingLane(trackUuid, cue)) {
        spdlog::warn("importSrtFileToTrack: addSubtitleItemToTrack failed for cue with uuid={} on track='{}'", cue.uuid,
            trackUuid);
        return false;
    }
    m_session->upsertUuidLocation(
        cue.uuid, EditorSession::ItemLocation::Subtitle, trackUuid, lastRowOf(project->currentState(), trackUuid));
    return true;
}

int SessionTextItems::importSrtFileToTrack(const QString& filePath, const QString& trackUuid)
{
    if (!m_session->hasProject()) {
        spdlog::error("importSrtFileToTrack: no open project");
        return 0;
    }
    if (filePath.isEmpty()) {
        spdlog::warn("importSrtFileToTrack: empty filePath");
        return 0;
    }
    const std::string path = filePath.toStdString();
    std::vector<std::string> warnings;
    const std::vector<SubtitleItem> cues = loadSrtFromFile(path, &warnings);
    if (cues.empty()) {
        spdlog::warn("importSrtFileToTrack: no cues recovered from '{}' (warnings={})", path, warnings.size());
        return 0;
    }
    std::string track = trackUuid.toStdString();
    if (track.empty()) {
        const PageState& page = m_session->project()->currentState();
        if (page.subtitleTracks.empty()) {
            spdlog::error("importSrtFileToTrack: subtitleTracks empty (project state should have been seeded on open)");
            return 0;
        }
        track = page.subtitleTracks.front().uuid;
        if (track.empty()) {
            spdlog::error("importSrtFileToTrack: main subtitle track has empty uuid (assignAllTrackUuidsIfEmpty did "
                          "not run)");
            return 0;
        }
    }
    const std::string importId = generateUuidV4();
    int inserted = 0;
    for (const SubtitleItem& cue : cues)
        if (addSrtCueToTrack(track, cue, importId))
            ++inserted;
    if (inserted > 0) {
        m_session->project()->recalculateDuration();
        emit m_session->subtitleTrackBatchChanged(QString::fromStdString(track));
        emit m_session->subtitlesChanged();
        emit m_session->projectDurationMsChanged();
    }
    spdlog::info("importSrtFileToTrack: imported {}/{} cues from '{}' into track='{}' (skippedPastMainEnd={})",
        inserted, cues.size(), path, track, 0);
    return inserted;
}

QString SessionTextItems::importSrtFileToTrackAsync(const QString& filePath, const QString& trackUuid, int anchorMs)
{
    if (!m_session->hasProject()) {
        spdlog::error("importSrtFileToTrackAsync: no open project");
        return {};
    }
    if (filePath.isEmpty()) {
        spdlog::warn("importSrtFileToTrackAsync: empty filePath");
        return {};
    }
    const auto track = resolveSubtitleTrackId(trackUuid);
    if (!track) {
        spdlog::error("importSrtFileToTrackAsync: cannot resolve subtitle track for '{}'", filePath.toStdString());
        return {};
    }
    const QString key
        = filePath + kKeySeparator + QString::fromStdString(*track) + kKeySeparator + QString::number(anchorMs);
    if (m_srtJobs.count(key) || m_srtBatches.count(key)) {
        spdlog::warn(
            "importSrtFileToTrackAsync: job already in flight for '{}' on track='{}'", filePath.toStdString(), *track);
        return {};
    }
    SrtImportBatch batch;
    batch.trackUuid = *track;
    batch.anchorUs = anchorMs >= 0 ? static_cast<std::int64_t>(anchorMs) * 1000 : 0;
    batch.importId = generateUuidV4();

    auto* job = new SrtImportJob(filePath, this);
    m_srtJobs[key] = job;
    m_srtBatches[key] = batch;
    connect(
        job, &SrtImportJob::started, this, [this, key](const QString&) { emit m_session->srtImportJobStarted(key); });
    connect(job, &SrtImportJob::finished, this,
        [this, key, job](const QString&, bool ok, const std::vector<SubtitleItem>& cues,
            const std::vector<std::string>& warnings) { onSrtParsed(key, job, ok, cues, warnings.size()); });
    job->start();
    return key;
}

void SessionTextItems::onSrtParsed(
    const QString& jobKey, SrtImportJob* job, bool ok, const std::vector<SubtitleItem>& cues, std::size_t warnings)
{
    if (!ok || cues.empty()) {
        spdlog::warn(
            "importSrtFileToTrackAsync: parse failed/empty for '{}' (warnings={})", jobKey.toStdString(), warnings);
        finishSrtImportJob(jobKey, job, false);
        return;
    }
    runSrtImportBatch(jobKey, std::make_shared<std::vector<SubtitleItem>>(cues), 0, job);
}

void SessionTextItems::unwindCancelledImport(const QString& jobKey, SrtImportBatch& batch)
{
    CommandStack* stack = m_session->commandStack();
    if (batch.macroOpened && stack->hasOpenMacro())
        stack->cancelMacro();
    batch.macroOpened = false;
    Project* project = m_session->project();
    project->recalculateDuration();
    emit m_session->projectDurationMsChanged();
    emit m_session->durationMsChanged();
    const std::int64_t mainEnd = project->currentState().mainTrackEndUs();
    if (mainEnd > 0 && m_session->playheadUs() > mainEnd)
        m_session->setPlayheadUs(mainEnd);
    for (const SubtitleTrack& t : project->currentState().subtitleTracks)
        emit m_session->subtitleTrackBatchChanged(QString::fromStdString(t.uuid));
    spdlog::info("importSrtFileToTrackAsync: canceled (jobKey='{}'), any partial insert unwound", jobKey.toStdString());
}

void SessionTextItems::runSrtImportBatch(const QString& jobKey, CueList cues, int startIndex, SrtImportJob* job)
{
    spdlog::trace("[{}] enter jobKey={} startIndex={}", "runSrtImportBatch", jobKey.toStdString(), startIndex);
    const auto found = m_srtBatches.find(jobKey);
    if (found == m_srtBatches.end())
        return;
    SrtImportBatch& batch = found->second;
    CommandStack* stack = m_session->commandStack();
    if (!m_session->hasProject()) {
        spdlog::warn("importSrtFileToTrackAsync: project closed mid-import (jobKey='{}'); abandoning batch chain",
            jobKey.toStdString());
        if (stack->hasOpenMacro())
            stack->cancelMacro();
        finishSrtImportJob(jobKey, job, false);
        return;
    }
    if (batch.cancelled) {
        unwindCancelledImport(jobKey, batch);
        finishSrtImportJob(jobKey, job, false);
        return;
    }
    if (startIndex == 0 && !batch.macroOpened) {
        if (stack->hasOpenMacro() || m_session->isInMacro()) {
            QTimer::singleShot(0, this, [this, jobKey, cues, job]() { runSrtImportBatch(jobKey, cues, 0, job); });
            return;
        }
        stack->beginMacro("Import SRT");
        batch.macroOpened = true;
        // Every batch changes the project; the preview is rebuilt once when the import ends, so
        // until then it may show the page without the new cues.
        m_session->holdCompositionRebuilds();
        batch.rebuildsHeld = true;
    }

    const int count = static_cast<int>(cues->size());
    const int end = std::min(startIndex + kSrtImportBatchSize, count);
    EditorSession* s = m_session;
    const std::string trackUuid = batch.trackUuid;
    for (int i = startIndex; i < end; ++i) {
        SubtitleItem& cue = (*cues)[static_cast<std::size_t>(i)];
        if (batch.anchorUs != 0) {
            cue.startTimeUs += batch.anchorUs;
            cue.endTimeUs += batch.anchorUs;
        }
        applySrtCueLook(cue, batch.importId);
        const std::string uuid = cue.uuid;
        auto addFn = [s, trackUuid, cue]() {
            if (!s->hasProject())
                return false;
            if (!s->project()->addSubtitleItemKeepingLane(trackUuid, cue)) {
                spdlog::error("importSrtFileToTrackAsync.addFn: insert failed (track='{}')", trackUuid);
                return false;
            }
            s->upsertUuidLocation(cue.uuid, EditorSession::ItemLocation::Subtitle, trackUuid,
                lastRowOf(s->project()->currentState(), trackUuid));
            return true;
        };
        auto removeFn = [s, uuid]() {
            if (!s->hasProject())
                return false;
            s->project()->eraseSubtitleItem(uuid); // removes every copy in one pass
            return true;
        };
        stack->push(std::make_unique<AddSubtitleCommand>(uuid, std::move(addFn), std::move(removeFn)));
    }
    emit m_session->srtImportJobProgress(jobKey, count == 0 ? 100 : end * 100 / count);
    if (end < count) {
        QTimer::singleShot(0, this, [this, jobKey, cues, end, job]() { runSrtImportBatch(jobKey, cues, end, job); });
        return;
    }

    SessionTracks* tracks = SessionTracks::of(m_session);
    if (tracks)
        tracks->setExtendMainTrackOnOverrun(true);
    if (stack->hasOpenMacro())
        stack->endMacro();
    batch.macroOpened = false;
    if (tracks)
        tracks->setExtendMainTrackOnOverrun(false);
    m_session->project()->recalculateDuration();
    emit m_session->subtitleTrackBatchChanged(QString::fromStdString(trackUuid));
    emit m_session->subtitlesChanged();
    emit m_session->projectDurationMsChanged();
    m_session->emitUndoStateChanged();
    spdlog::info("importSrtFileToTrackAsync: imported {}/{} cues (jobKey='{}') into track='{}'", count, count,
        jobKey.toStdString(), trackUuid);
    finishSrtImportJob(jobKey, job, true);
}

void SessionTextItems::finishSrtImportJob(const QString& jobKey, SrtImportJob* job, bool ok)
{
    if (const auto found = m_srtBatches.find(jobKey); found != m_srtBatches.end() && found->second.rebuildsHeld)
        m_session->releaseCompositionRebuilds();
    m_srtBatches.erase(jobKey);
    m_srtJobs.erase(jobKey);
    emit m_session->srtImportJobFinished(jobKey, ok);
    if (job)
        job->deleteLater();
}

void SessionTextItems::cancelSrtImportJob(const QString& jobKey)
{
    spdlog::trace("[{}] enter jobKey={}", "cancelSrtImportJob", jobKey.toStdString());
    const auto found = m_srtBatches.find(jobKey);
    if (found == m_srtBatches.end()) {
        spdlog::warn("cancelSrtImportJob: no in-flight job for '{}'", jobKey.toStdString());
        return;
    }
    found->second.cancelled = true;
    bool hasJob = false;
    if (const auto job = m_srtJobs.find(jobKey); job != m_srtJobs.end() && job->second) {
        job->second->cancel();
        hasJob = true;
    }
    spdlog::trace("[{}] done jobKey={} hasJob={}", "cancelSrtImportJob", jobKey.toStdString(), hasJob);
}

} // namespace kx
