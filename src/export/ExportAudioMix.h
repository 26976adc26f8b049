#pragma once

// The export's sound: every sounding segment (audio items and the sound of video clips) read at
// its source time, brought to the output length for its speed (resampled, or time-stretched when
// pitch is kept), voice-processed when it has a voice effect (the export's own processor cache),
// shaped by its volume, its fade envelope and the transition it is part of, and
// summed with saturation into interleaved 16-bit blocks. Blocks are asked for in order; one
// instance per export run, one thread.

#include "core/audio/voicefx/VoiceFxCache.h"
#include "export/ExportConfig.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace kx {

class IMediaSourceCache;
struct AudioPcmS16;
class AudioTimeStretcher;
class VoiceEffectCatalog;

class ExportAudioMixer {
public:
    // `voiceEffects` (may be null or unloaded: voice effects pass the sound through) is borrowed.
    ExportAudioMixer(
        const ExportConfig& config, IMediaSourceCache& cache, const VoiceEffectCatalog* voiceEffects = nullptr);
    ~ExportAudioMixer();
    ExportAudioMixer(const ExportAudioMixer&) = delete;
    ExportAudioMixer& operator=(const ExportAudioMixer&) = delete;

    // Mixes `frames` output frames starting at output frame `startFrame` into `out` (resized to
    // frames x channels).
    void mix(std::int64_t startFrame, int frames, std::vector<std::int16_t>& out);

    // Sources that could not be read (counted once per block and segment).
    std::int64_t readFailures() const { return m_readFailures; }

private:
    void mixSegment(int index, std::int64_t startFrame, int frames);
    // The segment's sound at srcUs: from its denoised copy when it has one, else from the
    // source; reversed clips read backwards. 0, or -1 when nothing could be read.
    int readSound(const ExportSegment& segment, std::int64_t srcUs, int srcFrames, AudioPcmS16& pcm);

    const ExportConfig& m_config;
    IMediaSourceCache& m_cache;
    std::vector<float> m_acc;
    std::vector<float> m_work;
    std::map<int, std::unique_ptr<AudioTimeStretcher>> m_stretchers;
    VoiceFxCache m_voiceFx;
    std::map<std::int32_t, float> m_voiceVolume; // effect id -> its volume ratio
    std::vector<std::int16_t> m_voiceBlock;
    std::int64_t m_readFailures = 0;
};

// The segment as its sound is read: a voice-changed clip's processed file with that file's
// window and direction in place of its source; otherwise the segment unchanged.
ExportSegment soundSourceOf(const ExportSegment& segment);

// Whether a segment contributes sound to the export mix.
bool segmentSounds(const ExportSegment& segment);

// Linear resampling of interleaved `in` (inFrames) to `outFrames` frames into `out` (floats,
// interleaved, same channel count).
void resampleLinear(const std::int16_t* in, int inFrames, int channels, int outFrames, float* out);

} // namespace kx
