// The session's text-item and SRT-import operations, forwarded to their companion object.

#include "session/EditorSession.h"
#include "session/SessionAiCut.h"
#include "session/SessionCaptions.h"
#include "session/SessionTextItems.h"

namespace kx {

QString EditorSession::addDefaultTextItemToTrack(const QString& trackUuid)
{
    return SessionTextItems::of(this)->addDefaultTextItemToTrack(trackUuid);
}

QString EditorSession::addStyledTextItemToTrack(const QString& trackUuid, const TextStyleSnapshot& style, qint64 atUs)
{
    return SessionTextItems::of(this)->addStyledTextItemToTrack(trackUuid, style, atUs);
}

QString EditorSession::addTitleTemplateItemToTrack(
    const QString& trackUuid, const QString& md5, const QString& content, double posXNorm, double posYNorm, qint64 atUs)
{
    return SessionTextItems::of(this)->addTitleTemplateItemToTrack(trackUuid, md5, content, posXNorm, posYNorm, atUs);
}

std::optional<std::string> EditorSession::resolveSubtitleTrackId(const QString& trackUuid) const
{
    return SessionTextItems::of(const_cast<EditorSession*>(this))->resolveSubtitleTrackId(trackUuid);
}

void EditorSession::removeSubtitleItem(const QString& id)
{
    SessionTextItems::of(this)->removeSubtitleItem(id);
}

void EditorSession::requestEditText(const QString& uuid)
{
    SessionTextItems::of(this)->requestEditText(uuid);
}

QString EditorSession::subtitleTitleTemplateId(const QString& uuid) const
{
    return SessionTextItems::of(const_cast<EditorSession*>(this))->subtitleTitleTemplateId(uuid);
}

QStringList EditorSession::subtitleTitleTemplateTexts(const QString& uuid) const
{
    return SessionTextItems::of(const_cast<EditorSession*>(this))->subtitleTitleTemplateTexts(uuid);
}

int EditorSession::importSrtFileToTrack(const QString& filePath, const QString& trackUuid)
{
    return SessionTextItems::of(this)->importSrtFileToTrack(filePath, trackUuid);
}

QString EditorSession::importSrtFileToTrackAsync(const QString& filePath, const QString& trackUuid, int anchorMs)
{
    return SessionTextItems::of(this)->importSrtFileToTrackAsync(filePath, trackUuid, anchorMs);
}

void EditorSession::cancelSrtImportJob(const QString& jobKey)
{
    SessionTextItems::of(this)->cancelSrtImportJob(jobKey);
}

bool EditorSession::commitAutoCaptionSegments(const QList<CaptionSegment>& segments, const std::string& sourceUuid,
    const std::string& sourceMediaIdentifier, bool replaceExisting, const std::string& captionTemplateId)
{
    return SessionCaptions::of(this)->commitAutoCaptionSegments(
        segments, sourceUuid, sourceMediaIdentifier, replaceExisting, captionTemplateId);
}

bool EditorSession::commitCloudCaptions(const CloudCaptionOutcome& outcome)
{
    return SessionCaptions::of(this)->commitCloudCaptions(outcome);
}

bool EditorSession::setTranslationsStale(const std::vector<std::string>& uuids, bool stale)
{
    return SessionCaptions::of(this)->setTranslationsStale(uuids, stale);
}

std::string EditorSession::captionPartnerUuid(const std::string& uuid) const
{
    return SessionCaptions::of(const_cast<EditorSession*>(this))->captionPartnerUuid(uuid);
}

std::optional<std::pair<std::string, std::string>> EditorSession::captionTranslationInfo(const std::string& uuid) const
{
    return SessionCaptions::of(const_cast<EditorSession*>(this))->captionTranslationInfo(uuid);
}

std::vector<SubtitleItem> EditorSession::staleTranslationOriginals() const
{
    return SessionCaptions::of(const_cast<EditorSession*>(this))->staleTranslationOriginals();
}

bool EditorSession::deleteCaptionPair(const QString& clipId)
{
    return SessionCaptions::of(const_cast<EditorSession*>(this))->deleteCaptionPair(clipId);
}

bool EditorSession::applyCaptionTranslations(
    const QList<QPair<QString, QString>>& translations, const QStringList& orphans)
{
    return SessionCaptions::of(this)->applyCaptionTranslations(translations, orphans);
}

double EditorSession::bilingualSeamInsideCanvas(const SubtitleItem& item, TextRasterizer& measurer) const
{
    return SessionCaptions::of(const_cast<EditorSession*>(this))->bilingualSeamInsideCanvas(item, measurer);
}

bool EditorSession::hasPendingAiCut() const
{
    return SessionAiCut::of(const_cast<EditorSession*>(this))->hasPendingAiCut();
}

void EditorSession::setPendingAiCut(QList<PendingAiCutClip> clips)
{
    SessionAiCut::of(this)->setPendingAiCut(std::move(clips));
}

AiCutCommitResult EditorSession::checkAiCutSource(const PendingAiCutClip& clip) const
{
    return SessionAiCut::of(const_cast<EditorSession*>(this))->checkAiCutSource(clip);
}

AiCutCommitResult EditorSession::commitFillerCleanup(
    const QSet<QString>& selectedIds, const QList<QList<CloudSegment>>& segments, bool translated)
{
    return SessionAiCut::of(this)->commitFillerCleanup(selectedIds, segments, translated);
}

int EditorSession::commitOriginalCaptions(const QList<QList<CloudSegment>>& segments, bool translated)
{
    return SessionAiCut::of(this)->commitOriginalCaptions(segments, translated);
}

bool EditorSession::runAiCutPlans(std::vector<AiCutPlan> plans, std::map<std::string, std::vector<std::string>>& pieces)
{
    return SessionAiCut::of(this)->runAiCutPlans(std::move(plans), pieces);
}

std::optional<AiCutPlan> EditorSession::aiCutPlanFor(
    const std::string& clipId, bool audio, const QList<MicroRange>& sourceRanges) const
{
    return SessionAiCut::of(const_cast<EditorSession*>(this))->aiCutPlanFor(clipId, audio, sourceRanges);
}

QList<PieceSpan> EditorSession::aiCutPieceSpans(const std::vector<std::string>& pieces, bool audio) const
{
    return SessionAiCut::of(const_cast<EditorSession*>(this))->aiCutPieceSpans(pieces, audio);
}

std::vector<ManualFillerPause> EditorSession::manualFillerPauses(const QStringList& captionUuids) const
{
    return SessionAiCut::of(const_cast<EditorSession*>(this))->manualFillerPauses(captionUuids);
}

ManualFillerOutcome EditorSession::commitManualFillerRemoval(
    const QHash<QString, QSet<int>>& removals, bool staleMark, const std::vector<ManualFillerPause>& pauses)
{
    return SessionAiCut::of(this)->commitManualFillerRemoval(removals, staleMark, pauses);
}

std::vector<std::string> EditorSession::translationPartnerIds(const std::vector<std::string>& uuids) const
{
    return SessionAiCut::of(const_cast<EditorSession*>(this))->translationPartnerIds(uuids);
}

} // namespace kx
