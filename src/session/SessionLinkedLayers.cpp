// Notifications of the tracks that follow the main track when linked layers move with it.
#include "session/EditorSession.h"

#include "project/project/Project.h"

namespace kx {

void EditorSession::notifyAllClipsChanged(const QString& pageId)
{
    if (!hasProject())
        return;
    const PageState& page = project()->currentState();
    for (std::size_t t = 1; t < page.videoTracks.size(); ++t)
        emit clipChanged(pageId, -1, -1, QString::fromStdString(page.videoTracks[t].uuid));
    for (const AudioTrack& track : page.audioTracks)
        emit musicChanged(pageId, -1, QString::fromStdString(track.uuid));
    for (const SubtitleTrack& track : page.subtitleTracks)
        emit subtitleChanged(pageId, -1, QString::fromStdString(track.uuid));
    if (!page.subtitleTracks.empty())
        emit subtitlesChanged();
}

void EditorSession::shiftTrackSlicesFrom(const std::string& trackUuid, std::int64_t atUs, std::int64_t deltaUs)
{
    if (hasProject())
        project()->currentState().shiftTrackSlicesFrom(trackUuid, atUs, deltaUs);
}

void EditorSession::shiftLinkedLayersFrom(std::int64_t atUs, std::int64_t deltaUs)
{
    if (hasProject())
        project()->currentState().rippleItemsFrom(atUs, deltaUs);
}

} // namespace kx
