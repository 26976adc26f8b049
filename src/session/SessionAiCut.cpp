// The pending AI-cut batch and its two commits: the filler cleanup (plans checked for every clip
// first, then cuts and retimed captions in one "AI Cut" macro) and the captions without cutting.
// Also the plan of one clip, the plan runner and the spans of the pieces a cut leaves.

#include "session/SessionAiCut.h"

#include "editor/CommandStack.h"
#include "editor/LambdaCommand.h"
#include "project/project/Project.h"
#include "session/ClipEditController.h"
#include "session/EditorSession.h"
#include "session/SessionCaptions.h"
#include "utils/log/Logging.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

namespace kx {

namespace {

std::vector<ClipEditController::CutWindow> cutWindowsOf(const std::vector<MicroRange>& windows)
{
    std::vector<ClipEditController::CutWindow> out;
    out.reserve(windows.size());
    for (const MicroRange& w : windows)
        out.push_back({ w.first, w.second });
    return out;
}

// The usable recognised words of a clip as the caption commit takes them (source times follow
// from the outcome's source begin).
std::vector<CloudWord> usableWords(const QList<CloudWord>& words)
{
    std::vector<CloudWord> out;
    for (const CloudWord& w : words) {
        if (!std::isfinite(w.start) || !std::isfinite(w.end) || w.start >= w.end || w.text.trimmed().isEmpty())
            continue;
        CloudWord kept = w;
        kept.text = w.text.trimmed();
        kept.fillerKind = (w.fillerKind == 1 || w.fillerKind == 2) ? w.fillerKind : 0;
        out.push_back(kept);
    }
    return out;
}

struct ValidatedClip {
    int index = 0;
    QSet<QString> selection;
    QList<SecondsRange> ranges;
    AiCutPlan plan;
};

} // namespace

SessionAiCut::SessionAiCut(EditorSession* session)
    : QObject(session)
    , m_session(session)
{
    setObjectName(QStringLiteral("kxSessionAiCut"));
    // A new, reopened or closed project drops the batch.
    connect(session, &EditorSession::projectChanged, this, [this] { clearPendingAiCut(); });
}

SessionAiCut* SessionAiCut::of(EditorSession* session)
{
    if (!session)
        return nullptr;
    auto* found = session->findChild<SessionAiCut*>(QStringLiteral("kxSessionAiCut"), Qt::FindDirectChildrenOnly);
    return found ? found : new SessionAiCut(session);
}

void SessionAiCut::setPendingAiCut(QList<PendingAiCutClip> clips)
{
    spdlog::info("pendingAiCut: set {} clip(s)", clips.size());
    for (const PendingAiCutClip& c : clips)
        spdlog::info("pendingAiCut:   clip='{}' audio={} candidates={} task='{}'", c.clipUuid.toStdString(),
            c.isAudio(), c.candidates.size(), c.taskId.toStdString());
    m_pending = std::move(clips);
    emit m_session->pendingAiCutChanged();
}

void SessionAiCut::clearPendingAiCut()
{
    if (!m_pending)
        return;
    m_pending.reset();
    emit m_session->pendingAiCutChanged();
}

void SessionAiCut::dropPending()
{
    clearPendingAiCut();
}

AiCutCommitResult SessionAiCut::checkAiCutSource(const PendingAiCutClip& clip) const
{
    const std::string id = clip.clipUuid.toStdString();
    const bool open = m_session->hasProject() && !id.empty();
    std::optional<AiCutSourceSnapshot> now;
    if (clip.isAudio()) {
        if (const MusicItem* item = open ? m_session->findMusicItem(id) : nullptr)
            now = aiCutSourceSnapshotOf(*item);
        else
            spdlog::warn("ai cut: audio item '{}' no longer exists", id);
    } else {
        if (const VideoSlice* slice = open ? m_session->findSlice(id) : nullptr)
            now = aiCutSourceSnapshotOf(*slice);
        else
            spdlog::warn("ai cut: clip '{}' no longer exists", id);
    }
    if (!now)
        return AiCutCommitResult::SourceChanged;
    // Defaulted equality: the integers exactly, speeds as doubles (NaN differs), both flags.
    if (!(*now == clip.clipWindow)) {
        spdlog::warn("ai cut: clip '{}' was trimmed or retimed after recognition", id);
        return AiCutCommitResult::SourceChanged;
    }
    return AiCutCommitResult::Committed;
}

std::optional<AiCutPlan> SessionAiCut::aiCutPlanFor(
    const std::string& clipId, bool audio, const QList<MicroRange>& sourceRanges) const
{
    if (!m_session->hasProject() || clipId.empty())
        return std::nullopt;
    AiCutPlan plan;
    plan.clipId = clipId;
    plan.audio = audio;
    std::optional<QList<MicroRange>> windows;
    if (audio) {
        const MusicItem* item = m_session->findMusicItem(clipId);
        if (!item)
            return std::nullopt;
        plan.timelineStartUs = item->startTimeUs;
        windows = audioItemCutRanges(*item, sourceRanges);
    } else {
        const VideoSlice* slice = m_session->findSlice(clipId);
        if (!slice)
            return std::nullopt;
        plan.timelineStartUs = slice->startTimeUs;
        plan.mainTrack = m_session->isMainTrackSlice(QString::fromStdString(clipId));
        windows = videoSliceCutRanges(*slice, sourceRanges);
    }
    if (!windows)
        return std::nullopt;
    plan.windows.assign(windows->begin(), windows->end());
    return plan;
}

QList<PieceSpan> SessionAiCut::aiCutPieceSpans(const std::vector<std::string>& pieces, bool audio) const
{
    QList<PieceSpan> out;
    if (!m_session->hasProject())
        return out;
    for (const std::string& uuid : pieces) {
        if (uuid.empty())
            continue;
        if (audio) {
            if (const MusicItem* m = m_session->findMusicItem(uuid))
                out.push_back({ m->startTimeUs, m->sliceDurationUs, m->beginUs, m->speed > 0.0 ? m->speed : 1.0 });
        } else if (const VideoSlice* s = m_session->findSlice(uuid)) {
            out.push_back({ s->startTimeUs, s->displayDurationUs, s->beginUs, s->mSpeed > 0.0 ? s->mSpeed : 1.0 });
        }
    }
    return out;
}

bool SessionAiCut::runAiCutPlans(std::vector<AiCutPlan> plans, std::map<std::string, std::vector<std::string>>& pieces)
{
    ClipEditController* edit = m_session->clipEditController();
    if (!edit || !m_session->hasProject())
        return false;
    // Overlay and audio clips first: cut, then pull the remaining pieces together.
    for (const AiCutPlan& plan : plans) {
        if (plan.mainTrack)
            continue;
        m_session->rebuildUuidIndex();
        std::vector<std::string> list { plan.clipId };
        if (!plan.windows.empty()) {
            list.clear();
            const auto windows = cutWindowsOf(plan.windows);
            const bool cut = plan.audio ? edit->cutMusicWindows(plan.clipId, windows, &list)
                                        : edit->cutSliceWindows(plan.clipId, windows, &list);
            if (!cut || !edit->collapsePieces(list, plan.audio)) {
                spdlog::error("ai cut: cutting '{}' failed", plan.clipId);
                return false;
            }
        }
        pieces[plan.clipId] = list;
    }
    // Main-track clips from the latest backwards: each delete ripples the track, so the earlier
    // clips keep their positions while the later ones are cut.
    std::vector<AiCutPlan> main;
    for (AiCutPlan& plan : plans)
        if (plan.mainTrack)
            main.push_back(std::move(plan));
    std::stable_sort(main.begin(), main.end(),
        [](const AiCutPlan& a, const AiCutPlan& b) { return a.timelineStartUs > b.timelineStartUs; });
    m_session->rebuildUuidIndex();
    edit->setKeepLinkedOnMainDelete(true);
    bool ok = true;
    for (const AiCutPlan& plan : main) {
        std::vector<std::string> list { plan.clipId };
        if (!plan.windows.empty()) {
            list.clear();
            if (!edit->cutSliceWindows(plan.clipId, cutWindowsOf(plan.windows), &list)) {
                spdlog::error("ai cut: cutting main-track clip '{}' failed", plan.clipId);
                ok = false;
                break;
            }
        }
        pieces[plan.clipId] = list;
    }
    edit->setKeepLinkedOnMainDelete(false);
    m_session->rebuildUuidIndex();
    return ok;
}

AiCutCommitResult SessionAiCut::commitFillerCleanup(
    const QSet<QString>& selectedIds, const QList<QList<CloudSegment>>& segments, bool translated)
{
    operationLogger()->info(
        "commitFillerCleanup: clips={} selected={}", m_pending ? m_pending->size() : 0, selectedIds.size());
    if (!m_session->hasProject() || !m_pending || m_session->isInMacro() || m_session->commandStack()->hasOpenMacro()
        || segments.size() != m_pending->size()) {
        spdlog::error("commitFillerCleanup: no project, no pending batch, segment count mismatch or a macro is open");
        return AiCutCommitResult::Failed;
    }
    const QList<PendingAiCutClip> batch = *m_pending;
    ClipEditController* edit = m_session->clipEditController();

    // Every clip is checked and planned before anything changes.
    std::vector<ValidatedClip> kept;
    for (qsizetype i = 0; i < batch.size(); ++i) {
        const PendingAiCutClip& clip = batch[i];
        const std::string id = clip.clipUuid.toStdString();
        if (const AiCutCommitResult check = checkAiCutSource(clip); check != AiCutCommitResult::Committed)
            return check;
        if (edit && edit->isClipLocked(clip.clipUuid)) {
            spdlog::warn("commitFillerCleanup: clip '{}' is locked", id);
            return AiCutCommitResult::Failed;
        }
        ValidatedClip v;
        v.index = static_cast<int>(i);
        v.selection = localCandidateIds(selectedIds, v.index);
        v.ranges = fillerRemovalRanges(clip.words, clip.candidates, v.selection);
        const QList<MicroRange> source = rangesToClipMicros(v.ranges, clip.sourceBeginUs, clip.durationUs);
        const std::optional<AiCutPlan> plan = aiCutPlanFor(id, clip.isAudio(), source);
        if (!plan) {
            spdlog::error(
                "commitFillerCleanup: clip '{}' cannot be cut linearly (curve / reverse / speed); refused", id);
            return AiCutCommitResult::Failed;
        }
        if (plan->windows.empty() && !v.ranges.isEmpty()) {
            spdlog::error("commitFillerCleanup: selected ranges map to no cut on clip '{}'", id);
            return AiCutCommitResult::Failed;
        }
        v.plan = *plan;
        kept.push_back(std::move(v));
    }

    const std::int64_t playhead = m_session->playheadUs();
    m_session->beginMacro(QStringLiteral("AI Cut"));
    if (!m_session->isInMacro())
        return AiCutCommitResult::Failed;
    EditorSession* s = m_session;
    m_session->commandStack()->push(std::make_unique<LambdaCommand>(
        "AI Cut: preserve playhead", [] { return true; },
        [s, playhead] {
            if (!s->hasProject())
                return;
            s->setPlayheadUs(playhead);
            emit s->playheadMsChanged();
        }));

    std::vector<AiCutPlan> plans;
    bool cut = false;
    for (const ValidatedClip& v : kept) {
        plans.push_back(v.plan);
        cut = cut || !v.plan.windows.empty();
    }
    std::map<std::string, std::vector<std::string>> pieces;
    if (!runAiCutPlans(plans, pieces)) {
        m_session->cancelMacro();
        spdlog::error("commitFillerCleanup: rolled back AI Cut");
        return AiCutCommitResult::Failed;
    }

    bool captions = false;
    for (const ValidatedClip& v : kept) {
        const PendingAiCutClip& clip = batch[v.index];
        const auto found = pieces.find(v.plan.clipId);
        const std::vector<std::string> list = found != pieces.end() ? found->second : std::vector<std::string>();
        const QList<PieceSpan> spans = aiCutPieceSpans(list, v.plan.audio);
        const QSet<int> removedWords = selectedFillerWordIndices(clip, v.selection);
        const RetimedCaptions retimed = retimeCaptionsAfterCuts(clip, segments[v.index], removedWords, v.ranges, spans);

        CloudCaptionOutcome outcome = aiCutCaptionOutcome(clip, retimed.segments);
        outcome.timelineOffsetUs = retimed.clipStartUs;
        outcome.durationUs = retimed.clipDurationUs;
        outcome.words.assign(retimed.words.begin(), retimed.words.end());
        outcome.fillerCleaned = true;
        if (!list.empty() && list.front() != v.plan.clipId)
            outcome.itemSourceUuid = list.front();
        if (!translated) {
            outcome.layout = kCaptionSourceOnly;
            outcome.translationLanguage.clear();
        }
        if (buildCaptionItemDrafts(outcome).empty())
            continue;
        if (!SessionCaptions::of(m_session)->commitCloudCaptions(outcome)) {
            m_session->cancelMacro();
            spdlog::error("commitFillerCleanup: caption commit for '{}' failed, rolled back", v.plan.clipId);
            return AiCutCommitResult::Failed;
        }
        captions = true;
    }

    if (!cut && !captions) {
        m_session->cancelMacro();
        spdlog::error("commitFillerCleanup: nothing to cut and no captions to write");
        return AiCutCommitResult::Failed;
    }
    m_session->endMacro();
    spdlog::info("commitFillerCleanup: {} clip(s), cut={} captions={}", batch.size(), cut, captions);
    dropPending();
    return AiCutCommitResult::Committed;
}

int SessionAiCut::commitOriginalCaptions(const QList<QList<CloudSegment>>& segments, bool translated)
{
    operationLogger()->info(
        "commitOriginalCaptions: clips={} translated={}", m_pending ? m_pending->size() : 0, translated);
    if (!m_session->hasProject() || !m_pending || m_session->isInMacro() || m_session->commandStack()->hasOpenMacro()) {
        spdlog::error("commitOriginalCaptions: no project, no pending AI Cut batch or a macro is open");
        return 1;
    }
    const QList<PendingAiCutClip> batch = *m_pending;
    if (!segments.isEmpty() && segments.size() != batch.size()) {
        spdlog::error("commitOriginalCaptions: {} segment list(s) for {} clip(s)", segments.size(), batch.size());
        return 1;
    }
    std::vector<CloudCaptionOutcome> outcomes;
    for (qsizetype i = 0; i < batch.size(); ++i) {
        const PendingAiCutClip& clip = batch[i];
        if (checkAiCutSource(clip) != AiCutCommitResult::Committed) {
            spdlog::warn("commitOriginalCaptions: clip '{}' no longer matches, skipped", clip.clipUuid.toStdString());
            continue;
        }
        CloudCaptionOutcome outcome = aiCutCaptionOutcome(clip, segments.isEmpty() ? clip.segments : segments[i]);
        outcome.words = usableWords(clip.words);
        const std::string id = clip.clipUuid.toStdString();
        if (clip.isAudio()) {
            if (const MusicItem* item = m_session->findMusicItem(id))
                outcome.timelineOffsetUs = item->startTimeUs;
        } else if (const VideoSlice* slice = m_session->findSlice(id)) {
            outcome.timelineOffsetUs = slice->startTimeUs;
        }
        if (!translated) {
            outcome.layout = kCaptionSourceOnly;
            outcome.translationLanguage.clear();
        }
        if (!buildCaptionItemDrafts(outcome).empty())
            outcomes.push_back(std::move(outcome));
    }
    if (outcomes.empty()) {
        spdlog::info("commitOriginalCaptions: no speech to write");
        dropPending();
        return 0;
    }
    m_session->beginMacro(QStringLiteral("Auto Caption"));
    if (!m_session->isInMacro())
        return 1;
    for (const CloudCaptionOutcome& outcome : outcomes)
        if (!SessionCaptions::of(m_session)->commitCloudCaptions(outcome)) {
            m_session->cancelMacro();
            spdlog::error("commitOriginalCaptions: caption commit failed (task='{}')", outcome.taskId);
            return 1;
        }
    m_session->endMacro();
    dropPending();
    return 0;
}

} // namespace kx
