#include "project/model/VoiceChangeTargets.h"

#include "project/model/MediaInfo.h"
#include "project/model/PageState.h"

namespace kx {

std::vector<VoiceChangeTarget> collectVoiceChangeTargets(const PageState& page)
{
    std::vector<VoiceChangeTarget> out;
    for (const VideoTrack& track : page.videoTracks) {
        if (track.locked)
            continue;
        for (const VideoSlice& s : track.items) {
            if (s.lockedInEditor || s.mediaInfo.type != media_type::Video || !s.mediaInfo.hasAudio
                || s.mediaInfo.imagePath.empty() || s.beginUs < 0)
                continue;
            const std::int64_t end = s.endUs > s.beginUs ? s.endUs : s.mediaInfo.durationUs;
            if (end <= s.beginUs)
                continue;
            out.push_back(
                { s.uuid, s.mediaInfo.imagePath, track.uuid, s.beginUs, end - s.beginUs, s.voiceChangeParams });
        }
    }
    for (const AudioTrack& track : page.audioTracks) {
        if (track.locked)
            continue;
        for (const MusicItem& m : track.items) {
            if (m.locked || m.path.empty() || m.beginUs < 0 || m.sliceDurationUs <= 0)
                continue;
            out.push_back({ m.uuid, m.path, track.uuid, m.beginUs, m.sliceDurationUs, m.voiceChangeParams });
        }
    }
    return out;
}

bool voiceChangeLostCoverage(const VoiceChangeTarget& baseline, const VoiceChangeTarget& present)
{
    if (baseline.uuid != present.uuid || baseline.sourcePath != present.sourcePath)
        return false;
    if (!baseline.current || !present.current || baseline.current->voiceId != present.current->voiceId)
        return false;
    return baseline.current->covers(baseline.sourceStartUs, baseline.sourceDurationUs)
        && !baseline.current->covers(present.sourceStartUs, present.sourceDurationUs);
}

} // namespace kx
