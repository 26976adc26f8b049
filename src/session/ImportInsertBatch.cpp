// Insert batches handed over by the clip editor: one undo entry for several files added at once,
// pushed when the last of their imports has settled.

#include "session/ImportController.h"

#include "editor/CommandStack.h"
#include "editor/UndoCommand.h"
#include "project/project/Project.h"
#include "session/EditorSession.h"

#include <spdlog/spdlog.h>

#include <memory>

namespace kx {
namespace {

// Swaps whole track lists; its first run does nothing because the batch is already in place.
class InsertBatchCommand final : public UndoCommand {
public:
    InsertBatchCommand(std::string label, EditorSession* session, TrackSnapshot before, TrackSnapshot after)
        : UndoCommand(std::move(label))
        , m_session(session)
        , m_before(std::move(before))
        , m_after(std::move(after))
    {
    }
    bool execute() override { return true; }
    // The state being left is kept for redo: work that finished after the batch (media
    // identifiers, thumbnails) comes back with it.
    bool undo() override
    {
        if (m_session->hasProject())
            m_after = TrackSnapshot(m_session->project()->currentState());
        return apply(m_before);
    }
    bool redo() override { return apply(m_after); }

private:
    bool apply(const TrackSnapshot& snapshot)
    {
        if (!m_session->hasProject())
            return false;
        Project* project = m_session->project();
        snapshot.applyTo(project->currentState());
        project->recalculateDuration();
        project->markModified();
        m_session->rebuildUuidIndex();
        m_session->rebuildCompositionSnapshot();
        emit m_session->videoTracksChanged();
        emit m_session->audioTracksChanged();
        emit m_session->subtitleTracksChanged();
        emit m_session->projectDurationMsChanged();
        emit m_session->durationMsChanged();
        return true;
    }

    EditorSession* m_session;
    TrackSnapshot m_before;
    TrackSnapshot m_after;
};

} // namespace

void ImportController::beginInsertBatch(const QString& undoLabel, int pendingVideos, int pendingPhotos, bool closeMacro)
{
    clearBatchVideoSets();
    m_batchBefore = captureBatchSnapshot();
    m_batchUndoText = undoLabel.toStdString();
    m_pendingBatchVideos = pendingVideos;
    m_pendingBatchPhotos = pendingPhotos;
    m_insertBatchOpen = true;
    m_insertBatchClosesMacro = closeMacro;
    // Each settled job of the batch counts down; the last one pushes the entry.
    connect(this, &ImportController::importJobSettled, this, &ImportController::onInsertBatchJobSettled,
        Qt::UniqueConnection);
}

void ImportController::addInsertBatchVideo(const QString& uuid)
{
    if (m_insertBatchOpen && !uuid.isEmpty())
        m_batchVideoUuids.insert(uuid.toStdString());
}

void ImportController::addInsertBatchPhoto(const QString& uuid)
{
    if (m_insertBatchOpen && !uuid.isEmpty())
        m_batchPhotoUuids.insert(uuid.toStdString());
}

void ImportController::abandonInsertBatch()
{
    if (m_insertBatchOpen && m_insertBatchClosesMacro)
        m_session->endMacro();
    m_insertBatchOpen = false;
    m_insertBatchClosesMacro = false;
    clearBatchVideoSets();
}

void ImportController::onInsertBatchJobSettled(const QString& placeholderUuid, bool ok)
{
    if (!m_insertBatchOpen)
        return;
    const std::string uuid = placeholderUuid.toStdString();
    // Video results leave the batch set when they are applied; photo results are counted here.
    if (m_batchPhotoUuids.erase(uuid) && m_pendingBatchPhotos > 0)
        --m_pendingBatchPhotos;
    spdlog::info("insert batch: job {} settled ok={} ({} videos, {} photos pending)", uuid, ok,
        m_batchVideoUuids.size(), m_batchPhotoUuids.size());
    finaliseBatchImport();
}

void ImportController::finaliseBatchImport()
{
    if (!m_insertBatchOpen || !m_batchVideoUuids.empty() || !m_batchPhotoUuids.empty())
        return;
    Project* project = openProject();
    if (!project || !m_batchBefore.valid) {
        abandonInsertBatch();
        return;
    }
    const bool closeMacro = m_insertBatchClosesMacro;
    const std::string label = m_batchUndoText.empty() ? std::string("Import") : m_batchUndoText;
    TrackSnapshot before = m_batchBefore.tracks;
    TrackSnapshot after(project->currentState());
    m_insertBatchOpen = false;
    m_insertBatchClosesMacro = false;
    clearBatchVideoSets();
    const bool changed = !(before == after);
    if (changed)
        m_session->commandStack()->push(
            std::make_unique<InsertBatchCommand>(label, m_session, std::move(before), std::move(after)));
    if (closeMacro)
        m_session->endMacro();
    spdlog::info("finaliseBatchImport: '{}' pushed={}", label, changed);
    m_session->emitUndoStateChanged();
}

} // namespace kx
