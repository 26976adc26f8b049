// Export audio mix: sounding segments to interleaved 16-bit blocks.

#include "export/ExportAudioMix.h"

#include "core/audio/AudioGainEnvelopes.h"
#include "core/audio/AudioTimeStretcher.h"
#include "core/audio/denoise/AudioDenoiseCache.h"
#include "core/audio/denoise/DenoiseMode.h"
#include "core/audio/voicefx/VoiceEffectCatalog.h"
#include "core/audio/voicefx/VoiceFxProcessor.h"
#include "core/media/AudioPcmS16.h"
#include "core/media/IMediaSourceCache.h"
#include "export/ExportFrameHelpers.h"
#include "export/ExportInternal.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

namespace kx {

namespace {

std::int64_t frameOfUs(std::int64_t us, int rate)
{
    // First output frame at or after `us`.
    return (us * rate + 999999) / 1000000;
}

} // namespace

bool segmentSounds(const ExportSegment& segment)
{
    if (segment.sourcePath.empty() || !segment.audioEnabled || segment.volume <= 0.0f)
        return false;
    return segment.kind == segment_kind::Audio || segment.kind == segment_kind::Video;
}

void resampleLinear(const std::int16_t* in, int inFrames, int channels, int outFrames, float* out)
{
    if (outFrames <= 0)
        return;
    if (inFrames <= 0) {
        std::fill(out, out + static_cast<std::size_t>(outFrames) * channels, 0.0f);
        return;
    }
    const double step = static_cast<double>(inFrames) / outFrames;
    for (int i = 0; i < outFrames; ++i) {
        const double pos = i * step;
        const int a = std::min(inFrames - 1, static_cast<int>(pos));
        const int b = std::min(inFrames - 1, a + 1);
        const float f = static_cast<float>(pos - a);
        for (int c = 0; c < channels; ++c) {
            const float va = in[static_cast<std::size_t>(a) * channels + c];
            const float vb = in[static_cast<std::size_t>(b) * channels + c];
            out[static_cast<std::size_t>(i) * channels + c] = va + (vb - va) * f;
        }
    }
}

ExportAudioMixer::ExportAudioMixer(
    const ExportConfig& config, IMediaSourceCache& cache, const VoiceEffectCatalog* voiceEffects)
    : m_config(config)
    , m_cache(cache)
{
    if (!voiceEffects || !voiceEffects->loaded())
        return;
    for (const ExportSegment& s : config.segments) {
        if (s.voiceEffect <= 0 || !segmentSounds(s))
            continue;
        const VoiceEffectEntry* e = voiceEffects->findById(s.voiceEffect);
        if (!e) {
            spdlog::warn("ExportAudioMix: voice effect {} of '{}' is unknown; its sound passes unchanged",
                s.voiceEffect, s.uuid);
            continue;
        }
        m_voiceFx.prepare(s.uuid, s.voiceEffect, VoiceEffectCatalog::paramsFor(*e), config.audioSampleRate,
            std::max(1, config.audioChannels), {});
        m_voiceVolume[s.voiceEffect] = e->volumeRatio;
    }
}

ExportAudioMixer::~ExportAudioMixer() = default;

void ExportAudioMixer::mix(std::int64_t startFrame, int frames, std::vector<std::int16_t>& out)
{
    const int ch = std::max(1, m_config.audioChannels);
    const std::size_t n = static_cast<std::size_t>(std::max(0, frames)) * ch;
    m_acc.assign(n, 0.0f);
    for (std::size_t i = 0; i < m_config.segments.size(); ++i)
        if (segmentSounds(m_config.segments[i]))
            mixSegment(static_cast<int>(i), startFrame, frames);
    out.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<std::int16_t>(std::clamp(std::lround(m_acc[i]), -32768L, 32767L));
}

ExportSegment soundSourceOf(const ExportSegment& segment)
{
    ExportSegment s = segment;
    if (segment.voiceChangeAudioPath.empty())
        return s;
    // A voice-changed clip sounds from its processed file, over that file's window.
    s.sourcePath = segment.voiceChangeAudioPath;
    s.sourceStartUs = segment.voiceChangeSourceStartUs - segment.voiceChangeOriginUs;
    s.sourceEndUs = segment.voiceChangeSourceEndUs - segment.voiceChangeOriginUs;
    s.reversed = segment.voiceChangeReversed;
    s.bakedReverseGrid = {};
    return s;
}

int ExportAudioMixer::readSound(const ExportSegment& s, std::int64_t srcUs, int srcFrames, AudioPcmS16& pcm)
{
    const int rate = m_config.audioSampleRate;
    const int ch = std::max(1, m_config.audioChannels);
    // A reversed clip that was not redirected to a baked reversed copy plays its source
    // backwards: the block is the source span ending at srcUs, read forwards and turned round.
    const bool backwards = s.reversed && s.bakedReverseGrid.isEmpty();
    std::int64_t from = srcUs;
    if (backwards)
        from = std::max(s.sourceStartUs, srcUs - static_cast<std::int64_t>(srcFrames) * 1000000 / rate);
    bool ok = false;
    if (s.denoiseEnabled && m_config.denoiseCache) {
        ok = m_config.denoiseCache->readPcmAt(
                 s.sourcePath, denoiseModeFromInt(s.denoiseLevel), from, srcFrames, rate, ch, pcm)
            && pcm.isValid() && pcm.channels == ch && pcm.frames() > 0;
        if (!ok && ExportLogLimiter::allow())
            spdlog::info("ExportAudioMix: no denoised sound of '{}' at {}us; the source is read", s.sourcePath, from);
    }
    if (!ok) {
        pcm = AudioPcmS16 {};
        if (m_cache.readAudioPcmAt(s.sourcePath, from, srcFrames, rate, ch, pcm) != 0 || !pcm.isValid()
            || pcm.channels != ch)
            return -1;
    }
    if (backwards) {
        const int n = pcm.frames();
        for (int a = 0, b = n - 1; a < b; ++a, --b)
            std::swap_ranges(pcm.samples.begin() + static_cast<std::ptrdiff_t>(a) * ch,
                pcm.samples.begin() + static_cast<std::ptrdiff_t>(a + 1) * ch,
                pcm.samples.begin() + static_cast<std::ptrdiff_t>(b) * ch);
    }
    return 0;
}

void ExportAudioMixer::mixSegment(int index, std::int64_t startFrame, int frames)
{
    const ExportSegment seg = soundSourceOf(m_config.segments[static_cast<std::size_t>(index)]);
    const int rate = m_config.audioSampleRate;
    const int ch = std::max(1, m_config.audioChannels);
    const std::int64_t s0 = std::max(startFrame, frameOfUs(seg.timelineStartUs, rate));
    const std::int64_t s1 = std::min(startFrame + frames, frameOfUs(seg.timelineEndUs, rate));
    if (s1 <= s0)
        return;
    const int m = static_cast<int>(s1 - s0);
    // Rounded up so that the source's frame grid gives back exactly frame s0 (no sample repeated
    // or skipped where blocks meet).
    const std::int64_t tUs = (s0 * 1000000 + rate - 1) / rate;
    const std::int64_t srcUs = detail::sourceTimeAt(seg, tUs);
    const int srcFrames = detail::sourceSampleCount(seg, tUs, m);
    AudioPcmS16 pcm;
    if (readSound(seg, srcUs, srcFrames, pcm) != 0) {
        ++m_readFailures;
        if (ExportLogLimiter::allow())
            spdlog::warn("ExportAudioMix: no sound from '{}' at {}us", seg.sourcePath, srcUs);
        return;
    }
    const int got = std::min(srcFrames, pcm.frames());
    m_work.assign(static_cast<std::size_t>(m) * ch, 0.0f);
    if (got == m) {
        for (std::size_t i = 0; i < m_work.size(); ++i)
            m_work[i] = pcm.samples[i];
    } else if (m_config.preservePitch) {
        std::unique_ptr<AudioTimeStretcher>& st = m_stretchers[index];
        if (!st)
            st = std::make_unique<AudioTimeStretcher>();
        if (!st->isConfiguredFor(ch, rate))
            st->configure(ch, rate);
        std::vector<std::vector<float>> inPlanes(static_cast<std::size_t>(ch), std::vector<float>(got));
        std::vector<std::vector<float>> outPlanes(static_cast<std::size_t>(ch), std::vector<float>(m));
        std::vector<const float*> inPtrs;
        std::vector<float*> outPtrs;
        for (int c = 0; c < ch; ++c) {
            for (int i = 0; i < got; ++i)
                inPlanes[c][i] = pcm.samples[static_cast<std::size_t>(i) * ch + c] / 32768.0f;
            inPtrs.push_back(inPlanes[c].data());
            outPtrs.push_back(outPlanes[c].data());
        }
        st->process(inPtrs.data(), got, outPtrs.data(), m);
        for (int c = 0; c < ch; ++c)
            for (int i = 0; i < m; ++i)
                m_work[static_cast<std::size_t>(i) * ch + c] = outPlanes[c][i] * 32768.0f;
    } else {
        resampleLinear(pcm.samples.data(), got, ch, m, m_work.data());
    }

    if (seg.voiceEffect > 0) {
        if (const std::shared_ptr<VoiceFxProcessor> fx = m_voiceFx.lookup(seg.uuid, seg.voiceEffect, srcUs)) {
            m_voiceBlock.resize(m_work.size());
            for (std::size_t i = 0; i < m_work.size(); ++i)
                m_voiceBlock[i] = static_cast<std::int16_t>(std::clamp(std::lround(m_work[i]), -32768L, 32767L));
            fx->process(m_voiceBlock.data(), m, rate, ch);
            const float ratio = m_voiceVolume[seg.voiceEffect];
            for (std::size_t i = 0; i < m_work.size(); ++i)
                m_work[i] = m_voiceBlock[i] * ratio;
        }
    }

    // The transition this segment is part of at the block's start.
    const TransitionSpan* window = nullptr;
    for (const TransitionSpan& span : m_config.transitions)
        if (span.contains(tUs) && (span.outgoingUuid == seg.uuid || span.incomingUuid == seg.uuid))
            window = &span;
    TransitionSpan activeWindow;
    if (window) {
        activeWindow = *window;
        activeWindow.active = true;
    }
    const std::size_t base = static_cast<std::size_t>(s0 - startFrame) * ch;
    for (int i = 0; i < m; ++i) {
        const std::int64_t t = (s0 + i) * 1000000 / rate;
        float g = seg.volume * fadeEnvelopeGain(t, seg.timelineStartUs, seg.timelineEndUs, seg.fadeInUs, seg.fadeOutUs);
        if (window)
            g *= transitionAudioGain(&activeWindow, t, seg.uuid);
        for (int c = 0; c < ch; ++c)
            m_acc[base + static_cast<std::size_t>(i) * ch + c] += m_work[static_cast<std::size_t>(i) * ch + c] * g;
    }
}

} // namespace kx
