// Caption commits: on-machine segments and cloud outcomes as one "Auto Caption" macro each, the
// first subtitle track created inside it when missing, earlier captions of a source replaced;
// and the translation-stale flag.

#include "session/SessionCaptions.h"

#include "editor/CommandStack.h"
#include "editor/LambdaCommand.h"
#include "editor/MacroCommand.h"
#include "editor/commands/TimelineStructureCommands.h"
#include "project/project/Project.h"
#include "project/storage/Uuid.h"
#include "session/EditorSession.h"
#include "session/SessionTextItems.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace kx {

void applyCaptionLook(SubtitleItem& item)
{
    item.fontFamily = "Inter";
    item.fontStyle = "Bold";
    item.bold = true;
    item.fontPointSize = 18.0;
    item.strokeWidth = 10.0;
    item.borderEnabled = true;
    item.widthNorm = 0.8;
    item.widthBehavior = 1;
    item.titleType = kCaptionTitleTypeMain;
}

SessionCaptions::SessionCaptions(EditorSession* session)
    : QObject(session)
    , m_session(session)
{
    setObjectName(QStringLiteral("kxSessionCaptions"));
}

SessionCaptions* SessionCaptions::of(EditorSession* session)
{
    if (!session)
        return nullptr;
    auto* found = session->findChild<SessionCaptions*>(QStringLiteral("kxSessionCaptions"), Qt::FindDirectChildrenOnly);
    return found ? found : new SessionCaptions(session);
}

int SessionCaptions::captionTitleTypeForSource(const std::string& sourceUuid) const
{
    if (sourceUuid.empty() || !m_session->hasProject())
        return kCaptionTitleTypeMain;
    if (m_session->findMusicItem(sourceUuid))
        return kCaptionTitleTypeAudio;
    const auto track = m_session->findTrackOfSlice(sourceUuid);
    if (!track)
        return kCaptionTitleTypeMain;
    return m_session->isMainTrackSlice(QString::fromStdString(sourceUuid)) ? kCaptionTitleTypeMain
                                                                           : kCaptionTitleTypeOverlay;
}

int SessionCaptions::subtitleRowForUuid(const std::string& uuid, std::string* trackUuid) const
{
    if (!m_session->hasProject())
        return -1;
    for (const SubtitleTrack& t : m_session->project()->currentState().subtitleTracks)
        for (std::size_t i = 0; i < t.items.size(); ++i)
            if (t.items[i].uuid == uuid) {
                if (trackUuid)
                    *trackUuid = t.uuid;
                return static_cast<int>(i);
            }
    return -1;
}

std::string SessionCaptions::captionGroupId(const std::string& sourceUuid) const
{
    std::string group;
    for (const SubtitleTrack& t : m_session->project()->currentState().subtitleTracks)
        for (const SubtitleItem& item : t.items)
            if (item.autoCaptionGenerated && item.sourceUUID == sourceUuid && !item.localTaskID.empty())
                group = item.localTaskID;
    return group.empty() ? generateUuidV4() : group;
}

std::string SessionCaptions::ensureCaptionTrack(MacroCommand& macro, bool* created)
{
    const PageState& page = m_session->project()->currentState();
    if (!page.subtitleTracks.empty() && !page.subtitleTracks.front().uuid.empty()) {
        if (created)
            *created = false;
        return page.subtitleTracks.front().uuid;
    }
    const std::string uuid = generateUuidV4();
    appendCreateFirstSubtitleTrack(uuid, macro);
    if (created)
        *created = true;
    return uuid;
}

void SessionCaptions::appendCreateFirstSubtitleTrack(const std::string& trackUuid, MacroCommand& macro)
{
    EditorSession* s = m_session;
    auto doFn = [s, trackUuid]() {
        if (!s->hasProject())
            return false;
        PageState& page = s->project()->currentState();
        if (page.subtitleTracks.empty()) {
            SubtitleTrack track;
            track.uuid = trackUuid;
            page.subtitleTracks.push_back(std::move(track));
        } else if (page.subtitleTracks.front().uuid.empty()) {
            page.subtitleTracks.front().uuid = trackUuid;
        } else {
            return false;
        }
        emit s->subtitleTracksChanged();
        return true;
    };
    auto undoFn = [s, trackUuid]() {
        if (!s->hasProject())
            return false;
        PageState& page = s->project()->currentState();
        if (page.subtitleTracks.empty() || page.subtitleTracks.front().uuid != trackUuid)
            return false;
        page.subtitleTracks.front().uuid.clear();
        emit s->subtitleTracksChanged();
        return true;
    };
    macro.append(std::make_unique<CreateSubtitleTrackCommand>(trackUuid, std::move(doFn), std::move(undoFn)));
}

void SessionCaptions::appendRemoveSubtitleCommand(
    const std::string& trackUuid, const SubtitleItem& item, MacroCommand& macro)
{
    EditorSession* s = m_session;
    const QString pageId = s->currentPageId();
    const QString trackQ = QString::fromStdString(trackUuid);
    const std::string uuid = item.uuid;
    auto doFn = [s, uuid, trackUuid, pageId, trackQ]() {
        if (!s->hasProject())
            return false;
        std::string found;
        const int row = SessionCaptions::of(s)->subtitleRowForUuid(uuid, &found);
        if (row < 0 || found != trackUuid)
            return false;
        s->project()->removeSubtitleItem(uuid);
        emit s->subtitleRemoved(pageId, row, trackQ);
        return true;
    };
    auto undoFn = [s, item, trackUuid, pageId, trackQ]() {
        if (!s->hasProject())
            return;
        s->project()->addSubtitleItemToTrack(trackUuid, item);
        int row = -1;
        for (const SubtitleTrack& t : s->project()->currentState().subtitleTracks)
            if (t.uuid == trackUuid)
                row = static_cast<int>(t.items.size()) - 1;
        if (row >= 0)
            s->upsertUuidLocation(
                item.uuid, EditorSession::ItemLocation::Subtitle, trackUuid, static_cast<std::size_t>(row));
        emit s->subtitleInserted(pageId, std::max(row, 0), trackQ);
    };
    macro.append(std::make_unique<LambdaCommand>("Remove auto-caption", std::move(doFn), std::move(undoFn)));
}

void SessionCaptions::appendRemoveAutoCaptionsOfSource(const std::string& sourceUuid, MacroCommand& macro)
{
    std::vector<std::pair<std::string, SubtitleItem>> found;
    for (const SubtitleTrack& t : m_session->project()->currentState().subtitleTracks)
        for (const SubtitleItem& item : t.items)
            if (item.autoCaptionGenerated && item.sourceUUID == sourceUuid)
                found.emplace_back(t.uuid, item);
    for (const auto& [track, item] : found)
        appendRemoveSubtitleCommand(track, item, macro);
}

bool SessionCaptions::commitAutoCaptionSegments(const QList<CaptionSegment>& segments, const std::string& sourceUuid,
    const std::string& sourceMediaIdentifier, bool replaceExisting, const std::string& captionTemplateId)
{
    if (!m_session->hasProject()) {
        spdlog::warn("commitAutoCaptionSegments: no open project");
        return false;
    }
    if (segments.isEmpty()) {
        spdlog::info("commitAutoCaptionSegments: no segments to insert");
        return false;
    }
    const std::string group = captionGroupId(sourceUuid);
    auto macro = std::make_unique<MacroCommand>("Auto Caption");
    if (replaceExisting && !sourceUuid.empty())
        appendRemoveAutoCaptionsOfSource(sourceUuid, *macro);
    bool created = false;
    const std::string track = ensureCaptionTrack(*macro, &created);
    const int titleType = captionTitleTypeForSource(sourceUuid);
    const std::string batchId = generateUuidV4();
    int count = 0;
    for (const CaptionSegment& seg : segments) {
        if (seg.startUs >= seg.endUs || seg.text.trimmed().isEmpty())
            continue;
        SubtitleItem item;
        item.uuid = generateUuidV4();
        item.startTimeUs = seg.startUs;
        item.endTimeUs = seg.endUs;
        item.content = seg.text.toStdString();
        applyCaptionLook(item);
        // The caption template's style is applied by the effects side once it offers it; until
        // then the caption keeps the look above.
        (void)captionTemplateId;
        item.titleType = titleType;
        item.autoCaptionGenerated = true;
        item.localTaskID = group;
        item.sourceUUID = sourceUuid;
        item.sourceMediaIdentifier = sourceMediaIdentifier;
        item.captionGenerateSource = 1;
        item.taskID = batchId;
        item.captionID = generateUuidV4();
        macro->append(makeAddSubtitleCommand(m_session, track, item, "auto_caption.addFn"));
        ++count;
    }
    if (count == 0 || macro->isEmpty()) {
        spdlog::warn("commitAutoCaptionSegments: nothing to push (all segments were empty or zero-length)");
        return false;
    }
    m_session->commandStack()->push(std::move(macro));
    m_session->emitUndoStateChanged();
    spdlog::info("commitAutoCaptionSegments: pushed {} caption(s) into track='{}' (created={})", count, track, created);
    emit m_session->autoCaptionsCommitted(QString::fromStdString(track));
    return true;
}

bool SessionCaptions::commitCloudCaptions(const CloudCaptionOutcome& outcome)
{
    if (!m_session->hasProject()) {
        spdlog::error("commitCloudCaptions: no open project");
        return false;
    }
    if (!outcome.error.isEmpty()) {
        spdlog::error("commitCloudCaptions: job failed, nothing committed (task='{}'): {}", outcome.taskId,
            outcome.error.toStdString());
        return false;
    }
    std::vector<CaptionItemDraft> drafts = buildCaptionItemDrafts(outcome);
    const bool bilingual = outcome.layout == kCaptionBilingual;
    if (bilingual)
        std::stable_sort(drafts.begin(), drafts.end(), [](const CaptionItemDraft& a, const CaptionItemDraft& b) {
            return a.startUs != b.startUs ? a.startUs < b.startUs : a.secondLine > b.secondLine;
        });
    if (drafts.empty()) {
        spdlog::error("commitCloudCaptions: no usable caption segments (task='{}')", outcome.taskId);
        return false;
    }
    const std::string group = captionGroupId(outcome.sourceUuid);
    auto macro = std::make_unique<MacroCommand>("Auto Caption");
    if (outcome.replaceExisting && !outcome.sourceUuid.empty())
        appendRemoveAutoCaptionsOfSource(outcome.sourceUuid, *macro);
    const std::string track = ensureCaptionTrack(*macro);
    const std::string itemSource = outcome.itemSourceUuid.empty() ? outcome.sourceUuid : outcome.itemSourceUuid;
    const int titleType = captionTitleTypeForSource(itemSource);
    std::vector<SubtitleItem> items;
    items.reserve(drafts.size());
    for (const CaptionItemDraft& d : drafts) {
        SubtitleItem item;
        item.uuid = generateUuidV4();
        item.startTimeUs = d.startUs;
        item.endTimeUs = d.endUs;
        item.content = d.text;
        applyCaptionLook(item);
        item.autoCaptionGenerated = true;
        item.captionGenerateSource = 2;
        item.sourceUUID = itemSource;
        item.sourceMediaIdentifier = outcome.sourceMediaIdentifier;
        item.taskID = outcome.taskId;
        item.languageCode = d.languageCode;
        item.languageSource = d.languageSource;
        item.captionID = d.captionID;
        item.wordTimings = d.words;
        const bool translatedLine = d.languageSource == 1;
        item.fillerCleaned = translatedLine ? false : outcome.fillerCleaned;
        // Template style: a translated line only takes the template's point size (its default
        // while no template style is reachable); other lines keep the caption look.
        if (translatedLine)
            item.fontPointSize = kDefaultTranslationPointSize;
        if (bilingual) {
            item.posYNorm = kBilingualPosYNorm;
            item.anchorBox = translatedLine ? 0 : 2;
        }
        item.localTaskID = group;
        item.titleType = titleType;
        items.push_back(std::move(item));
    }
    if (bilingual)
        clampBilingualPairSeams(items);
    for (const SubtitleItem& item : items)
        macro->append(makeAddSubtitleCommand(m_session, track, item, "auto_caption.addFn"));
    m_session->commandStack()->push(std::move(macro));
    m_session->emitUndoStateChanged();
    spdlog::info("commitCloudCaptions: pushed {} caption(s) (task='{}', layout={})", drafts.size(), outcome.taskId,
        outcome.layout);
    emit m_session->autoCaptionsCommitted(QString::fromStdString(track));
    return true;
}

bool SessionCaptions::setTranslationsStale(const std::vector<std::string>& uuids, bool stale)
{
    if (!m_session->hasProject())
        return false;
    auto macro = std::make_unique<MacroCommand>(stale ? "Mark translations stale" : "Clear stale translations");
    EditorSession* s = m_session;
    const QString pageId = s->currentPageId();
    for (const std::string& uuid : uuids) {
        std::string track;
        const int row = subtitleRowForUuid(uuid, &track);
        if (row < 0)
            continue;
        const SubtitleItem* item = nullptr;
        for (const SubtitleTrack& t : s->project()->currentState().subtitleTracks)
            if (t.uuid == track)
                item = &t.items[static_cast<std::size_t>(row)];
        if (!item || item->translationStale == stale)
            continue;
        auto setFlag = [s, pageId, uuid, track](bool value) {
            if (!s->hasProject() || !s->project()->setSubtitleTranslationStale(uuid, value))
                return false;
            const int at = SessionCaptions::of(s)->subtitleRowForUuid(uuid);
            emit s->subtitleChanged(pageId, at, QString::fromStdString(track));
            emit s->subtitlesChanged();
            return true;
        };
        macro->append(std::make_unique<LambdaCommand>(
            "Translation stale flag", [setFlag, stale]() { return setFlag(stale); },
            [setFlag, stale]() { setFlag(!stale); }));
    }
    if (macro->isEmpty())
        return false;
    s->commandStack()->push(std::move(macro));
    s->emitUndoStateChanged();
    return true;
}

} // namespace kx
