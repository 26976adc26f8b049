#pragma once

// Filler words and pauses cut out of clips with the captions kept in step: the pending AI-cut
// batch staged by the cloud caption run and its commit (cuts and retimed captions as one "AI Cut"
// step), the batch's captions committed without cutting, and the manual removal of struck words
// and picked pauses from existing captions ("Remove Filler Words"). A child of the session; GUI
// thread only, every call runs to completion.

#include "project/captions/AiCutRecords.h"
#include "session/AiCutTypes.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kx {

class EditorSession;
struct SubtitleTrack;

class SessionAiCut : public QObject {
    Q_OBJECT
public:
    explicit SessionAiCut(EditorSession* session);
    static SessionAiCut* of(EditorSession* session);

    // The pending batch.
    void setPendingAiCut(QList<PendingAiCutClip> clips);
    bool hasPendingAiCut() const { return m_pending.has_value(); }
    const QList<PendingAiCutClip>* pendingAiCut() const { return m_pending ? &*m_pending : nullptr; }
    void clearPendingAiCut();

    AiCutCommitResult checkAiCutSource(const PendingAiCutClip& clip) const;
    AiCutCommitResult commitFillerCleanup(
        const QSet<QString>& selectedIds, const QList<QList<CloudSegment>>& segments, bool translated);
    int commitOriginalCaptions(const QList<QList<CloudSegment>>& segments, bool translated);

    // Shared by both filler paths.
    std::optional<AiCutPlan> aiCutPlanFor(
        const std::string& clipId, bool audio, const QList<MicroRange>& sourceRanges) const;
    bool runAiCutPlans(std::vector<AiCutPlan> plans, std::map<std::string, std::vector<std::string>>& pieces);
    QList<PieceSpan> aiCutPieceSpans(const std::vector<std::string>& pieces, bool audio) const;

    // Manual filler removal.
    std::vector<ManualFillerPause> manualFillerPauses(const QStringList& captionUuids) const;
    ManualFillerOutcome commitManualFillerRemoval(
        const QHash<QString, QSet<int>>& removals, bool staleMark, const std::vector<ManualFillerPause>& pauses);
    std::vector<std::string> translationPartnerIds(const std::vector<std::string>& uuids) const;

    // Replaces the current page's caption tracks and announces it (the manual removal's undo).
    void applySubtitleTracksSnapshot(const std::vector<SubtitleTrack>& tracks, const QString& pageId);

private:
    void dropPending();

    EditorSession* m_session = nullptr;
    std::optional<QList<PendingAiCutClip>> m_pending;
};

} // namespace kx
