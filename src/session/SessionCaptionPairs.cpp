// Bilingual caption pairs: an original line and its translation on the same track share the
// source and the captionID and differ in languageSource.

#include "session/SessionCaptions.h"

#include "project/project/Project.h"
#include "session/ClipEditController.h"
#include "session/EditorSession.h"

#include <spdlog/spdlog.h>

namespace kx {

namespace {

bool arePartners(const SubtitleItem& x, const SubtitleItem& y)
{
    return x.uuid != y.uuid && x.autoCaptionGenerated && y.autoCaptionGenerated && x.sourceUUID == y.sourceUUID
        && !x.captionID.empty() && x.captionID == y.captionID && x.languageSource != y.languageSource;
}

const SubtitleItem* partnerOn(const SubtitleTrack& track, const SubtitleItem& x)
{
    for (const SubtitleItem& y : track.items)
        if (arePartners(x, y))
            return &y;
    return nullptr;
}

} // namespace

std::string SessionCaptions::captionPartnerUuid(const std::string& uuid) const
{
    if (!m_session->hasProject())
        return {};
    for (const SubtitleTrack& t : m_session->project()->currentState().subtitleTracks)
        for (const SubtitleItem& x : t.items)
            if (x.uuid == uuid) {
                const SubtitleItem* y = partnerOn(t, x);
                return y ? y->uuid : std::string();
            }
    return {};
}

std::optional<std::pair<std::string, std::string>> SessionCaptions::captionTranslationInfo(
    const std::string& uuid) const
{
    if (!m_session->hasProject())
        return std::nullopt;
    for (const SubtitleTrack& t : m_session->project()->currentState().subtitleTracks)
        for (const SubtitleItem& x : t.items) {
            if (x.uuid != uuid)
                continue;
            if (!x.autoCaptionGenerated || x.languageSource != 0 || x.taskID.empty() || x.captionGenerateSource == 1)
                return std::nullopt;
            const SubtitleItem* translation = partnerOn(t, x);
            if (!translation)
                for (const SubtitleItem& y : t.items)
                    if (y.autoCaptionGenerated && y.sourceUUID == x.sourceUUID && y.languageSource == 1) {
                        translation = &y;
                        break;
                    }
            if (!translation || translation->languageCode.empty())
                return std::nullopt;
            return std::make_pair(x.taskID, translation->languageCode);
        }
    return std::nullopt;
}

std::vector<SubtitleItem> SessionCaptions::staleTranslationOriginals() const
{
    std::vector<SubtitleItem> out;
    if (!m_session->hasProject())
        return out;
    for (const SubtitleTrack& t : m_session->project()->currentState().subtitleTracks)
        for (const SubtitleItem& tr : t.items) {
            if (tr.languageSource != 1 || !tr.translationStale)
                continue;
            for (const SubtitleItem& o : t.items)
                if (o.uuid != tr.uuid && o.languageSource != 1 && arePartners(tr, o))
                    out.push_back(o);
        }
    return out;
}

bool SessionCaptions::deleteCaptionPair(const QString& clipId)
{
    const QString partner = QString::fromStdString(captionPartnerUuid(clipId.toStdString()));
    spdlog::info("deleteCaptionPair: uuid={} partner={}", clipId.toStdString(), partner.toStdString());
    ClipEditController* edit = m_session->clipEditController();
    if (!edit)
        return false;
    if (partner.isEmpty()) {
        edit->removeClip(clipId);
        return true;
    }
    if (m_session->isInMacro()) {
        edit->removeClip(partner);
        edit->removeClip(clipId);
        return true;
    }
    m_session->beginMacro(QStringLiteral("Delete Caption"));
    if (!m_session->isInMacro())
        return false;
    edit->removeClip(partner);
    edit->removeClip(clipId);
    m_session->endMacro();
    return true;
}

} // namespace kx
