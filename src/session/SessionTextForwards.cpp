// The session's text-item and SRT-import operations, forwarded to their companion object.

#include "session/EditorSession.h"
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

} // namespace kx
