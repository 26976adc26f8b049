#include "core/audio/AudioLayerMixing.h"

#include "core/audio/AudioGainEnvelopes.h"
#include "core/audio/AudioLogOnce.h"
#include "core/audio/AudioMixPrimitives.h"
#include "core/audio/AudioMixer.h"
#include "core/audio/AudioTimeStretcher.h"
#include "core/audio/denoise/AudioDenoiseCache.h"
#include "core/audio/denoise/DenoiseMode.h"
#include "core/audio/voicefx/VoiceFxCache.h"
#include "core/audio/voicefx/VoiceFxProcessor.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace kx {
namespace {

void applyVoiceFx(const CompositionLayer& layer, std::int64_t sourceUs, AudioPcmS16& block, std::int32_t sampleRate,
    std::int32_t channels, VoiceFxCache* voiceFxCache)
{
    if (voiceFxCache == nullptr || layer.voiceEffect <= 0 || layer.uuid.empty())
        return;
    const auto processor = voiceFxCache->lookup(layer.uuid, layer.voiceEffect, sourceUs);
    if (!processor || channels < 1)
        return;
    const auto frames = static_cast<std::int32_t>(block.samples.size() / static_cast<std::size_t>(channels));
    processor->process(block.samples.data(), frames, sampleRate, channels);
}

void mixBlock(std::int32_t* destination, const LayerMixContext& ctx, const AudioPcmS16& block)
{
    if (ctx.ramps)
        mixAddRampGain(destination, ctx.count, ctx.channels, block, ctx.g0, ctx.g1);
    else
        mixAddConstantGain(destination, ctx.count, ctx.channels, block, ctx.g0);
}

std::int32_t framesToRead(std::int32_t count, double speed)
{
    if (speed == 1.0)
        return count;
    return std::max(1, static_cast<std::int32_t>(count * speed + 0.5));
}

} // namespace

std::optional<CompositionLayer> substituteReplacementAudio(const CompositionLayer& layer)
{
    if (layer.voiceChangeAudioPath.empty())
        return std::nullopt;
    CompositionLayer copy = layer;
    copy.sourcePath = layer.voiceChangeAudioPath;
    copy.sourceInUs = layer.voiceChangeSourceStartUs - layer.voiceChangeOriginUs;
    copy.sourceOutUs = layer.voiceChangeSourceEndUs - layer.voiceChangeOriginUs;
    copy.isReverse = layer.voiceChangeReversed;
    return copy;
}

bool layerSoundsInWindow(const CompositionLayer& layer, std::int64_t windowStartUs, std::int64_t windowEndUs)
{
    if (layer.kind != layer_kind::Video && layer.kind != layer_kind::Audio)
        return false;
    if (layer.sourcePath.empty() || layer.muted)
        return false;
    const double speed = layer.speedAt(layer.sourceOutUs - layer.sourceInUs);
    if (!(speed <= kMaxAudibleSpeed))
        return false;
    return layer.endUs > windowStartUs && layer.startUs < std::max(windowEndUs, windowStartUs + 1);
}

std::string audioSourceKey(const std::string& path, std::int64_t sourceUs)
{
    std::string key;
    key.reserve(path.size() + 21);
    key += path;
    key += '|';
    key += std::to_string(sourceUs);
    return key;
}

void fitBlockLength(AudioPcmS16& block, std::int32_t target, const std::string& path, AudioStretcherMap* stretchers)
{
    if (stretchers != nullptr) {
        auto& slot = (*stretchers)[path];
        if (!slot)
            slot = std::make_unique<AudioTimeStretcher>();
        block.timeStretch(target, *slot);
    } else {
        block.resampleNearest(target);
    }
}

bool tryDeliverDenoised(const CompositionLayer& layer, const LayerMixContext& ctx, std::int32_t* destination,
    const core::audio::denoise::AudioDenoiseCache* denoiseCache, AudioStretcherMap* stretchers,
    VoiceFxCache* voiceFxCache)
{
    if (!layer.denoiseEnabled)
        return false;
    const std::string& path = layer.sourcePath;
    const int level = layer.denoiseLevel;
    if (shouldLogOnce(path, level, "candidate"))
        spdlog::info("AudioMixer denoise path candidate: src='{}' level={} cacheNull={} speed={}", path, level,
            denoiseCache == nullptr, ctx.speed);
    if (denoiseCache == nullptr)
        return false;

    thread_local AudioPcmS16 block;
    block = AudioPcmS16 {};
    const int mode = denoiseModeFromInt(level);
    const bool ok = denoiseCache->readPcmAt(path, mode, ctx.sourceUs, framesToRead(ctx.count, ctx.speed),
                        ctx.sampleRate, ctx.channels, block)
        && block.isValid();
    if (!ok) {
        if (shouldLogOnce(path, level, "fallback"))
            spdlog::warn("AudioMixer denoise path FALLBACK to raw: src='{}' level={} srcAudioUs={} sr={} ch={}", path,
                level, ctx.sourceUs, ctx.sampleRate, ctx.channels);
        return false;
    }
    if (ctx.speed != 1.0)
        fitBlockLength(block, ctx.count, path, stretchers);
    applyVoiceFx(layer, ctx.sourceUs, block, ctx.sampleRate, ctx.channels, voiceFxCache);
    block.applyEdgeFades(ctx.firstFrame, ctx.layerFrames, ctx.startDeclick, ctx.endDeclick, ctx.channels);
    mixBlock(destination, ctx, block);
    if (shouldLogOnce(path, level, "delivered"))
        spdlog::info("AudioMixer denoise path delivered: src='{}' level={} frames={} speed={}", path, level, ctx.count,
            ctx.speed);
    return true;
}

void AudioMixer::mixLayers(const std::vector<const CompositionLayer*>& layers, std::int64_t T, std::int32_t frames,
    std::int32_t rate, std::int32_t channels, const AudioReaderFn& reader, std::vector<std::int16_t>* out,
    const core::audio::denoise::AudioDenoiseCache* denoiseCache, AudioStretcherMap* stretchers,
    VoiceFxCache* voiceFxCache, const TransitionWindow* window)
{
    if (out == nullptr)
        return;
    if (frames < 1 || channels < 1 || rate < 1) {
        out->assign(static_cast<std::size_t>(std::max(0, frames)) * static_cast<std::size_t>(std::max(0, channels)), 0);
        return;
    }
    const std::size_t total = static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels);
    thread_local std::vector<std::int32_t> accumulator;
    thread_local std::vector<std::int32_t> partial;
    thread_local std::unordered_set<std::string> mixedKeys;
    thread_local AudioPcmS16 block;
    accumulator.assign(total, 0);
    if (!reader) {
        saturateToS16(accumulator, *out);
        return;
    }
    mixedKeys.clear();
    const std::int64_t E = T + static_cast<std::int64_t>(frames) * 1000000 / rate;

    for (const CompositionLayer* original : layers) {
        if (original == nullptr)
            continue;
        const std::optional<CompositionLayer> substituted = substituteReplacementAudio(*original);
        const CompositionLayer& layer = substituted ? *substituted : *original;
        if (!layerSoundsInWindow(layer, T, E))
            continue;

        const std::int64_t u = std::max(layer.startUs, T);
        const std::int64_t w = u <= T ? 0 : std::min<std::int64_t>((u - T) * rate / 1000000, frames - 1);
        const std::int64_t endFrame = layer.endUs >= E ? frames : std::max((layer.endUs - T) * rate / 1000000, w);
        const auto count = static_cast<std::int32_t>(endFrame - w);
        if (count <= 0)
            continue;
        const bool isPartial = w != 0 || count != frames;
        std::int32_t* destination = accumulator.data();
        if (isPartial) {
            partial.assign(static_cast<std::size_t>(count) * static_cast<std::size_t>(channels), 0);
            destination = partial.data();
        }

        const std::int64_t sourceUs = layer.sourceTimeUs(u);
        std::string mixedKey = audioSourceKey(layer.sourcePath, sourceUs);
        mixedKey += '|';
        mixedKey += std::to_string(layer.voiceEffect);
        if (!mixedKeys.insert(std::move(mixedKey)).second)
            continue;

        LayerMixContext ctx;
        ctx.count = count;
        ctx.sampleRate = rate;
        ctx.channels = channels;
        ctx.sourceUs = sourceUs;
        ctx.speed = layer.speedAtUs(u);
        const std::int64_t t1 = std::min(layer.endUs - 1, u + static_cast<std::int64_t>(count) * 1000000 / rate);
        const auto gainAt = [&](std::int64_t t) {
            return layer.volume * fadeEnvelopeGain(t, layer.startUs, layer.endUs, layer.fadeInUs, layer.fadeOutUs)
                * transitionAudioGain(window, t, layer.uuid) * layer.gain;
        };
        ctx.g0 = gainAt(u);
        ctx.g1 = gainAt(t1);
        ctx.ramps = ctx.g0 != ctx.g1 || std::isnan(ctx.g0) || std::isnan(ctx.g1);
        ctx.firstFrame = static_cast<std::int32_t>(static_cast<double>(u - layer.startUs) * rate / 1e6);
        ctx.layerFrames
            = static_cast<std::int32_t>(std::min(2e9, static_cast<double>(layer.endUs - layer.startUs) * rate / 1e6));
        const std::int32_t declick = declickFrames(rate);
        ctx.startDeclick = layer.declickIn ? declick : 0;
        ctx.endDeclick = layer.declickOut ? declick : 0;

        if (!tryDeliverDenoised(layer, ctx, destination, denoiseCache, stretchers, voiceFxCache)) {
            int rc = 0;
            block.samples.clear();
            if (ctx.speed != 1.0) {
                rc = reader(
                    layer.sourcePath, sourceUs, framesToRead(count, ctx.speed), rate, channels, layer.kind, &block);
                if (rc == 0 && block.isValid())
                    fitBlockLength(block, count, layer.sourcePath, stretchers);
            } else {
                rc = reader(layer.sourcePath, sourceUs, count, rate, channels, layer.kind, &block);
                if (rc != 0 || !block.isValid())
                    spdlog::trace("[{}] read fail rc={} valid={} path='{}' localUs={}", "mixLayers", rc,
                        block.isValid(), layer.sourcePath, sourceUs);
            }
            if (rc == 0 && block.isValid()) {
                applyVoiceFx(layer, sourceUs, block, rate, channels, voiceFxCache);
                block.applyEdgeFades(ctx.firstFrame, ctx.layerFrames, ctx.startDeclick, ctx.endDeclick, channels);
                mixBlock(destination, ctx, block);
            }
        }

        if (isPartial) {
            std::int32_t* dst = accumulator.data() + static_cast<std::size_t>(w) * static_cast<std::size_t>(channels);
            for (std::size_t i = 0; i < partial.size(); ++i)
                dst[i] += partial[i];
        }
    }
    saturateToS16(accumulator, *out);
}

} // namespace kx
