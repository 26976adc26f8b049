// Sound of video slices: volume, mute, denoise, voice effect, fades.
#include "project/project/Project.h"

#include <algorithm>

namespace kx {

bool Project::setSliceAudio(std::string_view uuid, bool muted, double volume)
{
    return editSlice(uuid, nullptr, [&](VideoSlice& s) {
        s.volume = volume;
        s.audioMuted = muted;
        if (!muted) {
            // The sound plays from the slice again, so it no longer lives in an extracted item.
            s.extractedAudioUuid.clear();
        }
    });
}

bool Project::setSliceDenoise(std::string_view uuid, bool enabled, std::int32_t level)
{
    return editSlice(uuid, nullptr, [&](VideoSlice& s) {
        s.denoiseEnabled = enabled;
        s.denoiseLevel = level;
    });
}

bool Project::setSliceVoiceEffect(std::string_view uuid, std::int32_t effectId)
{
    return editSlice(uuid, nullptr, [&](VideoSlice& s) { s.voiceEffect = effectId; });
}

bool Project::setSliceFade(std::string_view uuid, std::int64_t fadeInUs, std::int64_t fadeOutUs, bool notify)
{
    VideoSlice* slice = findVideoSlice(uuid);
    if (slice == nullptr) {
        return false;
    }
    slice->fadeInIntervalUs = std::max<std::int64_t>(fadeInUs, 0);
    slice->fadeOutIntervalUs = std::max<std::int64_t>(fadeOutUs, 0);
    if (notify) {
        markModified();
    }
    return true;
}

} // namespace kx
