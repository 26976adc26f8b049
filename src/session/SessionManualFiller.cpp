// Manual filler removal: words struck in existing captions and pauses picked between them are cut
// out of the clips the captions were recognised from, and the caption tracks are rebuilt to
// follow the cut clips, all as one "Remove Filler Words" step. Also the pauses on offer and the
// translation partners of captions.

#include "session/SessionAiCut.h"

#include "editor/CommandStack.h"
#include "editor/LambdaCommand.h"
#include "project/project/Project.h"
#include "session/CaptionTokens.h"
#include "session/ClipEditController.h"
#include "session/EditorSession.h"
#include "session/SessionCaptions.h"
#include "utils/log/Logging.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace kx {

namespace {

constexpr std::int64_t kMinCaptionUs = 33333;

// A clip captions may have been recognised from, as it sits on the page.
struct CaptionSource {
    std::string clipUuid;
    bool audio = false;
    bool mainTrack = false;
    std::string mediaIdentifier;
    std::int64_t startUs = 0;
    std::int64_t durationUs = 0;
    std::int64_t sourceBeginUs = 0;
    double speed = 1.0;

    std::int64_t sourceEndUs() const { return sourceBeginUs + std::llround(static_cast<double>(durationUs) * speed); }
    bool containsSource(std::int64_t t) const { return t >= sourceBeginUs && t < sourceEndUs(); }
    bool containsTimeline(std::int64_t t) const { return t >= startUs && t < startUs + durationUs; }

    bool covers(const SubtitleItem& c) const
    {
        if (!(startUs < c.endTimeUs && c.startTimeUs < startUs + durationUs))
            return false;
        if (!c.sourceUUID.empty() && c.sourceUUID == clipUuid)
            return true;
        if (c.sourceMediaIdentifier.empty() || c.sourceMediaIdentifier != mediaIdentifier)
            return false;
        if (c.titleType == kCaptionTitleTypeAudio)
            return audio;
        if (c.titleType == kCaptionTitleTypeOverlay)
            return !audio && !mainTrack;
        return !audio && mainTrack;
    }

    std::int64_t toSource(std::int64_t t) const
    {
        return std::llround(static_cast<double>(t - startUs) * speed) + sourceBeginUs;
    }
};

std::vector<CaptionSource> collectCaptionSources(const PageState& page)
{
    std::vector<CaptionSource> out;
    for (std::size_t t = 0; t < page.videoTracks.size(); ++t)
        for (const VideoSlice& s : page.videoTracks[t].items)
            out.push_back({ s.uuid, false, t == 0, s.mediaInfo.mediaIdentifier, s.startTimeUs, s.displayDurationUs,
                s.beginUs, s.mSpeed > 0.0 ? s.mSpeed : 1.0 });
    for (const AudioTrack& t : page.audioTracks)
        for (const MusicItem& m : t.items)
            out.push_back({ m.uuid, true, false, m.assetIdentifier, m.startTimeUs, m.sliceDurationUs, m.beginUs,
                m.speed > 0.0 ? m.speed : 1.0 });
    return out;
}

bool arePartners(const SubtitleItem& x, const SubtitleItem& y)
{
    return x.uuid != y.uuid && x.autoCaptionGenerated && y.autoCaptionGenerated && x.sourceUUID == y.sourceUUID
        && !x.captionID.empty() && x.captionID == y.captionID && x.languageSource != y.languageSource;
}

const SubtitleItem* findCaption(const PageState& page, const std::string& uuid)
{
    for (const SubtitleTrack& t : page.subtitleTracks)
        for (const SubtitleItem& c : t.items)
            if (c.uuid == uuid)
                return &c;
    return nullptr;
}

// The part of a pause to cut: a pause between two kept words keeps a short rest at its end.
MicroRange pauseCutSpan(const ManualFillerPause& p, const QHash<QString, QSet<int>>& removals)
{
    const auto removed = [&](const std::string& caption, int word) {
        const auto it = removals.find(QString::fromStdString(caption));
        return word >= 0 && it != removals.end() && it->contains(word);
    };
    if (!p.betweenWords || (removed(p.prevCaption, p.prevWord) && removed(p.nextCaption, p.nextWord)))
        return { p.startUs, p.endUs };
    const double length = static_cast<double>(p.endUs - p.startUs);
    const auto keep = std::llround(std::min(std::max(0.2 * length, 400000.0), 600000.0));
    return { p.startUs, p.endUs - keep };
}

// t minus the removed main-track time before it; overlapping windows count once.
std::int64_t rippleMapTime(std::int64_t t, std::vector<MicroRange> windows)
{
    std::sort(windows.begin(), windows.end());
    std::int64_t removed = 0;
    std::int64_t reached = std::numeric_limits<std::int64_t>::min();
    for (const MicroRange& w : windows) {
        if (w.first >= t)
            break;
        const std::int64_t from = std::max(w.first, reached);
        const std::int64_t to = std::min(w.second, t);
        if (to > from)
            removed += to - from;
        reached = std::max(reached, w.second);
    }
    return t - removed;
}

} // namespace

std::vector<std::string> SessionAiCut::translationPartnerIds(const std::vector<std::string>& uuids) const
{
    std::vector<std::string> out;
    if (!m_session->hasProject())
        return out;
    for (const std::string& uuid : uuids)
        for (const SubtitleTrack& t : m_session->project()->currentState().subtitleTracks) {
            const auto x
                = std::find_if(t.items.begin(), t.items.end(), [&](const SubtitleItem& c) { return c.uuid == uuid; });
            if (x == t.items.end())
                continue;
            for (const SubtitleItem& y : t.items)
                if (arePartners(*x, y) && y.languageSource == 1)
                    out.push_back(y.uuid);
            break;
        }
    return out;
}

std::vector<ManualFillerPause> SessionAiCut::manualFillerPauses(const QStringList& captionUuids) const
{
    std::vector<ManualFillerPause> out;
    if (!m_session->hasProject())
        return out;
    const PageState& page = m_session->project()->currentState();
    const std::vector<CaptionSource> sources = collectCaptionSources(page);
    struct OwnedWord {
        WordTiming word;
        std::string caption;
        int index = 0;
    };
    std::vector<std::vector<OwnedWord>> words(sources.size());
    std::vector<bool> cleaned(sources.size(), false);
    for (const SubtitleTrack& t : page.subtitleTracks)
        for (const SubtitleItem& c : t.items)
            for (std::size_t k = 0; k < c.wordTimings.size(); ++k) {
                const WordTiming& w = c.wordTimings[k];
                const std::int64_t mid = (w.startUs + w.endUs) / 2;
                for (std::size_t s = 0; s < sources.size(); ++s)
                    if (sources[s].covers(c) && sources[s].containsSource(mid)) {
                        words[s].push_back({ w, c.uuid, static_cast<int>(k) });
                        if (c.fillerCleaned)
                            cleaned[s] = true;
                        break;
                    }
            }
    std::unordered_set<std::string> reviewed;
    for (const QString& id : captionUuids)
        reviewed.insert(id.toStdString());
    for (std::size_t s = 0; s < sources.size(); ++s) {
        const CaptionSource& src = sources[s];
        if (words[s].empty() || cleaned[s] || !aiCutPlanFor(src.clipUuid, src.audio, {}))
            continue;
        std::vector<OwnedWord>& list = words[s];
        std::stable_sort(list.begin(), list.end(),
            [](const OwnedWord& a, const OwnedWord& b) { return a.word.startUs < b.word.startUs; });
        QList<CloudWord> cloud;
        for (std::size_t i = 0; i < list.size(); ++i) {
            CloudWord w;
            w.id = static_cast<int>(i);
            w.start = static_cast<double>(list[i].word.startUs - src.sourceBeginUs) / 1e6;
            w.end = static_cast<double>(list[i].word.endUs - src.sourceBeginUs) / 1e6;
            cloud.push_back(w);
        }
        const double span = static_cast<double>(src.sourceEndUs() - src.sourceBeginUs) / 1e6;
        for (const AiCutCandidate& c : buildAiCutCandidates(cloud, span)) {
            if (c.kind != AiCutCandidate::Silence)
                continue;
            const int before = c.afterWordIndex;
            const int after = c.betweenWords || before < 0 ? before + 1 : -1;
            const OwnedWord* prev = before >= 0 ? &list[static_cast<std::size_t>(before)] : nullptr;
            const OwnedWord* next = after >= 0 && after < static_cast<int>(list.size())
                ? &list[static_cast<std::size_t>(after)]
                : nullptr;
            if (!(prev && reviewed.count(prev->caption)) && !(next && reviewed.count(next->caption)))
                continue;
            ManualFillerPause p;
            p.clipUuid = src.clipUuid;
            p.startUs = src.sourceBeginUs + std::llround(c.start * 1e6);
            p.endUs = src.sourceBeginUs + std::llround(c.end * 1e6);
            p.betweenWords = c.betweenWords;
            if (prev) {
                p.prevCaption = prev->caption;
                p.prevWord = prev->index;
            }
            if (next) {
                p.nextCaption = next->caption;
                p.nextWord = next->index;
            }
            p.key = QStringLiteral("pause#%1#%2").arg(QString::fromStdString(p.clipUuid)).arg(p.startUs);
            out.push_back(std::move(p));
        }
    }
    return out;
}

void SessionAiCut::applySubtitleTracksSnapshot(const std::vector<SubtitleTrack>& tracks, const QString& pageId)
{
    if (!m_session->hasProject())
        return;
    Project* project = m_session->project();
    project->currentState().subtitleTracks = tracks;
    project->markModified();
    project->recalculateDuration();
    m_session->rebuildUuidIndex();
    m_session->rebuildCompositionSnapshot();
    m_session->notifyAllClipsChanged(pageId);
    emit m_session->subtitleTracksChanged();
    emit m_session->subtitlesChanged();
    emit m_session->projectDurationMsChanged();
    emit m_session->durationMsChanged();
}

ManualFillerOutcome SessionAiCut::commitManualFillerRemoval(
    const QHash<QString, QSet<int>>& removals, bool staleMark, const std::vector<ManualFillerPause>& pauses)
{
    ManualFillerOutcome outcome;
    operationLogger()->info(
        "commitManualFillerRemoval: captions={} pauses={} staleMark={}", removals.size(), pauses.size(), staleMark);
    if (!m_session->hasProject() || m_session->isInMacro() || m_session->commandStack()->hasOpenMacro()) {
        spdlog::error("commitManualFillerRemoval: no project or a macro is open");
        return outcome;
    }
    const PageState& page = m_session->project()->currentState();

    // The caption edits.
    std::vector<CaptionEdit> edits;
    for (auto it = removals.begin(); it != removals.end(); ++it) {
        if (it->isEmpty())
            continue;
        const std::string uuid = it.key().toStdString();
        const SubtitleItem* caption = findCaption(page, uuid);
        if (!caption || caption->wordTimings.empty()) {
            spdlog::warn("commitManualFillerRemoval: caption '{}' gone or without word timings, skipped", uuid);
            continue;
        }
        const QString text = QString::fromStdString(caption->content);
        const QList<CaptionToken> tokens = tokenizeCaptionText(text, caption->wordTimings);
        QSet<int> collected;
        for (const CaptionToken& t : tokens)
            if (t.wordIndex >= 0 && it->contains(t.wordIndex))
                collected.insert(t.wordIndex);
        if (collected.isEmpty())
            continue;
        CaptionEdit e;
        e.captionUuid = uuid;
        e.newText = textWithoutRemovedWords(text, tokens, collected);
        e.keptWords = keptWordTimings(caption->wordTimings, tokens, collected);
        e.removedRanges = removedWordRanges(caption->wordTimings, collected);
        edits.push_back(std::move(e));
    }
    if (edits.empty() && pauses.empty()) {
        outcome.status = ManualFillerOutcome::NothingToRemove;
        return outcome;
    }

    // The cuts, per caption source.
    const std::vector<CaptionSource> sources = collectCaptionSources(page);
    ClipEditController* edit = m_session->clipEditController();
    std::vector<AiCutPlan> plans;
    std::map<std::string, CaptionSource> cutSources;
    for (const CaptionSource& src : sources) {
        QList<MicroRange> ranges;
        for (const CaptionEdit& e : edits)
            if (const SubtitleItem* c = findCaption(page, e.captionUuid); c && src.covers(*c))
                ranges.append(e.removedRanges);
        for (const ManualFillerPause& p : pauses)
            if (p.clipUuid == src.clipUuid) {
                const MicroRange r = pauseCutSpan(p, removals);
                if (r.second > r.first)
                    ranges.push_back(r);
            }
        if (ranges.isEmpty())
            continue;
        std::optional<AiCutPlan> plan = aiCutPlanFor(src.clipUuid, src.audio, ranges);
        if (!plan) {
            spdlog::warn(
                "commitManualFillerRemoval: clip '{}' has a speed curve / is reversed / is speed-changed audio",
                src.clipUuid);
            outcome.status = ManualFillerOutcome::Unsupported;
            return outcome;
        }
        if (plan->windows.empty())
            continue;
        if (edit && edit->isClipLocked(QString::fromStdString(src.clipUuid))) {
            spdlog::warn("commitManualFillerRemoval: clip '{}' is locked", src.clipUuid);
            outcome.status = ManualFillerOutcome::Failed;
            return outcome;
        }
        plans.push_back(std::move(*plan));
        cutSources[src.clipUuid] = src;
    }
    if (edits.empty() && plans.empty()) {
        outcome.status = ManualFillerOutcome::NothingToRemove;
        return outcome;
    }
    std::vector<MicroRange> mainWindows;
    for (const AiCutPlan& p : plans)
        if (p.mainTrack)
            mainWindows.insert(mainWindows.end(), p.windows.begin(), p.windows.end());

    const std::vector<SubtitleTrack> snapshot = page.subtitleTracks;
    const QString pageId = m_session->currentPageId();
    const std::int64_t playhead = m_session->playheadUs();
    m_session->beginMacro(QStringLiteral("Remove Filler Words"));
    if (!m_session->isInMacro())
        return outcome;
    EditorSession* s = m_session;
    m_session->commandStack()->push(std::make_unique<LambdaCommand>(
        "Remove Filler Words: restore captions", [] { return true; },
        [s, snapshot, pageId, playhead] {
            SessionAiCut::of(s)->applySubtitleTracksSnapshot(snapshot, pageId);
            if (!s->hasProject())
                return;
            s->setPlayheadUs(playhead);
            emit s->playheadMsChanged();
        }));
    std::map<std::string, std::vector<std::string>> pieces;
    if (!runAiCutPlans(plans, pieces)) {
        m_session->cancelMacro();
        spdlog::error("commitManualFillerRemoval: cut failed, rolled back");
        return outcome;
    }
    std::map<std::string, QList<PieceSpan>> spans;
    for (const AiCutPlan& p : plans)
        spans[p.clipId] = aiCutPieceSpans(pieces[p.clipId], p.audio);

    // Removed, stale and edited captions over the snapshot.
    std::unordered_map<std::string, const CaptionEdit*> editOf;
    for (const CaptionEdit& e : edits)
        editOf[e.captionUuid] = &e;
    std::unordered_set<std::string> removed;
    std::unordered_set<std::string> staleCandidates;
    for (const SubtitleTrack& t : snapshot)
        for (const SubtitleItem& c : t.items) {
            const auto e = editOf.find(c.uuid);
            if (e == editOf.end() || !e->second->newText.trimmed().isEmpty())
                continue;
            removed.insert(c.uuid);
            for (const SubtitleItem& y : t.items)
                if (arePartners(c, y))
                    removed.insert(y.uuid);
        }
    for (const SubtitleTrack& t : snapshot)
        for (const SubtitleItem& c : t.items) {
            if (!editOf.count(c.uuid) || removed.count(c.uuid))
                continue;
            outcome.editedCaptionIds.push_back(c.uuid);
            for (const SubtitleItem& y : t.items)
                if (arePartners(c, y) && y.languageSource == 1)
                    staleCandidates.insert(y.uuid);
        }

    // The caption tracks rebuilt onto the cut clips.
    const PageState& after = m_session->project()->currentState();
    std::vector<SubtitleTrack> rebuilt = snapshot;
    for (SubtitleTrack& t : rebuilt) {
        std::vector<SubtitleItem> items;
        for (const SubtitleItem& old : t.items) {
            if (removed.count(old.uuid))
                continue;
            const CaptionSource* cover = nullptr;
            for (const auto& [id, src] : cutSources)
                if (src.covers(old) && src.containsTimeline(old.startTimeUs)) {
                    cover = &src;
                    break;
                }
            if (!cover)
                for (const auto& [id, src] : cutSources)
                    if (src.covers(old)) {
                        cover = &src;
                        break;
                    }
            const bool overlapsMainCut = std::any_of(mainWindows.begin(), mainWindows.end(),
                [&](const MicroRange& w) { return old.startTimeUs < w.second && w.first < old.endTimeUs; });
            const SubtitleItem* now = findCaption(after, old.uuid);
            SubtitleItem c = (cover || overlapsMainCut || !now) ? old : *now;
            bool retimed = false;
            if (cover) {
                const QList<PieceSpan>& onto = spans[cover->clipUuid];
                const auto start = mapSourceToTimeline(onto, cover->toSource(old.startTimeUs), true);
                const auto end = mapSourceToTimeline(onto, cover->toSource(old.endTimeUs) - 1000, false);
                if (!start || !end)
                    continue;
                c.startTimeUs = *start;
                c.endTimeUs = *end + 1000;
                retimed = true;
            } else if (overlapsMainCut) {
                c.startTimeUs = rippleMapTime(old.startTimeUs, mainWindows);
                c.endTimeUs = rippleMapTime(old.endTimeUs, mainWindows);
                retimed = true;
            }
            if (retimed && c.endTimeUs - c.startTimeUs < kMinCaptionUs)
                continue;
            const auto e = editOf.find(old.uuid);
            if (e != editOf.end()) {
                c.content = e->second->newText.toStdString();
                c.wordTimings = e->second->keptWords;
            }
            if (staleMark && staleCandidates.count(old.uuid))
                c.translationStale = true;
            if (c.languageSource != 1 && (cover || e != editOf.end()))
                c.fillerCleaned = true;
            items.push_back(std::move(c));
        }
        t.items = std::move(items);
    }
    const std::vector<SubtitleTrack> afterCuts = after.subtitleTracks;
    m_session->commandStack()->push(std::make_unique<LambdaCommand>(
        "Remove Filler Words: rewrite captions",
        [s, rebuilt, pageId] {
            SessionAiCut::of(s)->applySubtitleTracksSnapshot(rebuilt, pageId);
            return true;
        },
        [s, afterCuts, pageId] { SessionAiCut::of(s)->applySubtitleTracksSnapshot(afterCuts, pageId); }));
    m_session->endMacro();
    outcome.status = ManualFillerOutcome::Done;
    outcome.anyClipCut = !plans.empty();
    spdlog::info("commitManualFillerRemoval: {} caption(s) edited, {} removed, {} clip(s) cut", edits.size(),
        removed.size(), plans.size());
    return outcome;
}

} // namespace kx
