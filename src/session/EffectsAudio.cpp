// Volume, mute, noise removal and voice effect of video slices and music items, and the getters
// of the volume and voice panels.

#include "session/EffectsController.h"

#include "core/audio/denoise/DenoiseMode.h"
#include "editor/CommandStack.h"
#include "editor/commands/MusicCommands.h"
#include "editor/commands/SliceAudioCommands.h"
#include "project/model/MusicItem.h"
#include "project/model/Tracks.h"
#include "project/model/VideoSlice.h"
#include "project/project/Project.h"
#include "session/EditorSession.h"
#include "session/EffectsKeyframeWriter.h"
#include "utils/log/Logging.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace kx {

namespace {

constexpr double kMaxVolume = 10.0;

// The music item's volume heard at timelineUs (its keyframes evaluated there when it has any).
double musicVolumeAt(const MusicItem& item, std::int64_t timelineUs)
{
    if (item.keyframeContext.keyframeArray.empty())
        return item.volume;
    CompositionLayer layer;
    layer.volume = static_cast<float>(item.volume);
    item.keyframeContext.applyAt(timelineUs - item.startTimeUs, item.sliceDurationUs, layer);
    return static_cast<double>(layer.volume);
}

} // namespace

bool EffectsController::setSliceVolume(const QString& uuidQ, double volume)
{
    const std::string uuid = uuidQ.toStdString();
    const VideoSlice* slice = checkedSlice("setSliceVolume", uuid);
    if (!slice)
        return false;
    operationLogger()->info("EditorSession::setSliceVolume: uuid={} volume={:.2f}", uuid, volume);
    if (!std::isfinite(volume)) {
        spdlog::warn("setSliceVolume: non-finite volume (uuid={})", uuid);
        return false;
    }
    const double clamped = std::clamp(volume, 0.0, kMaxVolume);
    if (clamped != volume)
        spdlog::debug("setSliceVolume: clamped {} -> {} (uuid={})", volume, clamped, uuid);
    const auto keyframed = writeKeyframeAtPlayhead(
        "setSliceVolume", true, uuid,
        [v = static_cast<float>(clamped)](Keyframe& k) {
            if (k.volume == v)
                return false;
            k.volume = v;
            return true;
        },
        "Set Keyframe Volume", true);
    if (keyframed)
        return *keyframed;
    return pushSliceAudioCommand(uuid, slice->audioMuted, clamped);
}

bool EffectsController::setSliceAudioMuted(const QString& uuidQ, bool muted)
{
    const std::string uuid = uuidQ.toStdString();
    const VideoSlice* slice = checkedSlice("setSliceAudioMuted", uuid);
    if (!slice)
        return false;
    operationLogger()->info("EditorSession::setSliceAudioMuted: uuid={} muted={}", uuid, muted);
    return pushSliceAudioCommand(uuid, muted, slice->volume);
}

bool EffectsController::pushSliceAudioCommand(const std::string& uuid, bool muted, double volume)
{
    const VideoSlice* slice = m_session->findSlice(uuid);
    if (!slice)
        return false;
    if (slice->audioMuted == muted && slice->volume == volume)
        return true;
    m_session->commandStack()->push(std::make_unique<SetSliceAudioCommand>(
        uuid, slice->audioMuted, slice->volume, muted, volume, m_session->makeSliceAudioApplyFn()));
    m_session->emitUndoStateChanged();
    return true;
}

QVariantMap EffectsController::sliceAudio(const QString& uuidQ) const
{
    bool muted = false;
    double volume = 1.0;
    if (m_session->hasProject() && !uuidQ.isEmpty())
        if (const VideoSlice* slice = m_session->findSlice(uuidQ.toStdString())) {
            muted = slice->audioMuted;
            volume = slice->keyframeContext.keyframeArray.empty()
                ? slice->volume
                : static_cast<double>(sliceLayerAt(*slice, m_session->playheadUs()).volume);
        }
    return { { QStringLiteral("audioMuted"), muted }, { QStringLiteral("volume"), volume } };
}

bool EffectsController::setMusicVolume(const QString& uuidQ, double volume)
{
    const std::string uuid = uuidQ.toStdString();
    if (!m_session->hasProject()) {
        spdlog::warn("setMusicVolume: no project");
        return false;
    }
    const MusicItem* item = m_session->findMusicItem(uuid);
    if (item && isMusicLocked(*item)) {
        spdlog::warn("setMusicVolume: music '{}' is locked", uuid);
        return false;
    }
    if (!item) {
        spdlog::warn("setMusicVolume: music uuid '{}' not found", uuid);
        return false;
    }
    operationLogger()->info("EditorSession::setMusicVolume: uuid={} volume={:.2f}", uuid, volume);
    if (!std::isfinite(volume)) {
        spdlog::warn("setMusicVolume: non-finite volume (uuid={})", uuid);
        return false;
    }
    const double clamped = std::clamp(volume, 0.0, kMaxVolume);
    if (clamped != volume)
        spdlog::debug("setMusicVolume: clamped {} -> {} (uuid={})", volume, clamped, uuid);
    if (item->keyframeContext.keyframeArray.empty())
        return pushMusicVolumeCommand(uuid, clamped);

    // Keyframed: the volume lands in the keyframe at the playhead.
    const std::int64_t localUs = m_session->playheadUs() - item->startTimeUs;
    if (!isLocalTimeInsideItem(m_session->project()->currentState(), uuid, localUs)) {
        spdlog::debug("setMusicVolume: playhead outside keyframed slice uuid={} localUs={}", uuid, localUs);
        return false;
    }
    KeyframeBase base;
    base.volume = item->volume;
    base.type = keyframe_kind::Audio;
    base.lengthUs = item->sliceDurationUs;
    KeyframeContext after = item->keyframeContext;
    Keyframe* keyframe = findOrInsertKeyframeAt(after, localUs, keyframeToleranceUs(), base);
    if (!keyframe)
        return pushMusicVolumeCommand(uuid, clamped);
    const auto v = static_cast<float>(clamped);
    if (keyframe->volume == v)
        return true;
    keyframe->volume = v;
    resetFirstKeyframeEasing(after.keyframeArray);
    return pushKeyframeCommand(uuid, item->keyframeContext, after, "Set Keyframe Volume", true, 0);
}

bool EffectsController::pushMusicVolumeCommand(const std::string& uuid, double volume)
{
    const MusicItem* item = m_session->findMusicItem(uuid);
    if (!item)
        return false;
    if (item->volume == volume)
        return true;
    auto apply = [this](const std::string& id, double v) {
        if (!m_session->hasProject() || !m_session->project()->setMusicVolume(id, v))
            return false;
        notifyMusicRow(id);
        return true;
    };
    m_session->commandStack()->push(
        std::make_unique<SetMusicVolumeCommand>(uuid, item->volume, volume, std::move(apply)));
    m_session->emitUndoStateChanged();
    return true;
}

bool EffectsController::setMusicMuted(const QString& uuidQ, bool muted)
{
    const std::string uuid = uuidQ.toStdString();
    if (!m_session->hasProject()) {
        spdlog::warn("setMusicMuted: no project");
        return false;
    }
    const MusicItem* item = m_session->findMusicItem(uuid);
    if (item && isMusicLocked(*item)) {
        spdlog::warn("setMusicMuted: music '{}' is locked", uuid);
        return false;
    }
    // The music mute is a direct write: no undo step.
    if (!item || !m_session->project()->setMusicMuted(uuid, muted)) {
        spdlog::warn("setMusicMuted: uuid '{}' not found", uuid);
        return false;
    }
    operationLogger()->info("EditorSession::setMusicMuted: uuid={} muted={}", uuid, muted);
    notifyMusicRow(uuid);
    return true;
}

QVariantMap EffectsController::musicAudio(const QString& uuidQ) const
{
    const MusicItem* item = m_session->findMusicItem(uuidQ.toStdString());
    return { { QStringLiteral("volume"), item ? musicVolumeAt(*item, m_session->playheadUs()) : 1.0 },
        { QStringLiteral("isMuted"), item ? item->isMuted : false } };
}

QVariantMap EffectsController::musicDenoise(const QString& uuidQ) const
{
    const MusicItem* item = uuidQ.isEmpty() ? nullptr : m_session->findMusicItem(uuidQ.toStdString());
    return { { QStringLiteral("enabled"), item ? item->denoiseEnabled : false },
        { QStringLiteral("level"), item ? item->denoiseLevel : 1 } };
}

QVariantMap EffectsController::musicVoiceEffect(const QString& uuidQ) const
{
    const MusicItem* item = uuidQ.isEmpty() ? nullptr : m_session->findMusicItem(uuidQ.toStdString());
    return { { QStringLiteral("effectId"), item ? item->voiceEffect : 0 } };
}

QVariantMap EffectsController::sliceDenoise(const QString& uuidQ) const
{
    const VideoSlice* slice
        = m_session->hasProject() && !uuidQ.isEmpty() ? m_session->findSlice(uuidQ.toStdString()) : nullptr;
    return { { QStringLiteral("enabled"), slice ? slice->denoiseEnabled : false },
        { QStringLiteral("level"), slice ? slice->denoiseLevel : 1 } };
}

QVariantMap EffectsController::sliceVoiceEffect(const QString& uuidQ) const
{
    int id = 0;
    if (m_session->hasProject() && !uuidQ.isEmpty()) {
        const std::string uuid = uuidQ.toStdString();
        if (const VideoSlice* slice = m_session->findSlice(uuid))
            id = slice->voiceEffect;
        else if (const MusicItem* item = m_session->findMusicItem(uuid))
            id = item->voiceEffect;
    }
    return { { QStringLiteral("effectId"), id } };
}

QVariantList EffectsController::voiceEffectCatalog() const
{
    QVariantList list;
    const VoiceEffectCatalog& catalog = m_session->voiceEffectCatalog();
    if (!catalog.loaded())
        return list;
    for (const VoiceEffectEntry& e : catalog.entries())
        list.push_back(QVariantMap { { QStringLiteral("itemId"), e.itemId },
            { QStringLiteral("name"), QString::fromStdString(e.name) },
            { QStringLiteral("nameEn"), QString::fromStdString(e.nameEn) },
            { QStringLiteral("icon"), QString::fromStdString(e.icon) },
            { QStringLiteral("volumeRatio"), static_cast<double>(e.volumeRatio) } });
    return list;
}

bool EffectsController::setSliceVoiceEffect(const QString& uuidQ, int effectId)
{
    const std::string uuid = uuidQ.toStdString();
    if (!m_session->hasProject()) {
        spdlog::warn("setSliceVoiceEffect: no project");
        return false;
    }
    const VideoSlice* slice = m_session->findSlice(uuid);
    if (slice && isSliceLocked(*slice)) {
        spdlog::warn("setSliceVoiceEffect: clip '{}' is locked", uuid);
        return false;
    }
    if (!slice) {
        if (m_session->findMusicItem(uuid))
            return setMusicVoiceEffect(uuidQ, effectId);
        spdlog::warn("setSliceVoiceEffect: slice uuid '{}' not found", uuid);
        return false;
    }
    if (!slice->mediaInfo.hasAudio) {
        spdlog::warn("setSliceVoiceEffect: slice '{}' has no audio stream", uuid);
        return false;
    }
    operationLogger()->info("EditorSession::setSliceVoiceEffect: uuid={} effectId={}", uuid, effectId);
    if (slice->voiceEffect == effectId)
        return true;
    m_session->commandStack()->push(std::make_unique<SetSliceVoiceEffectCommand>(
        uuid, slice->voiceEffect, effectId, m_session->makeSliceVoiceEffectApplyFn()));
    m_session->emitUndoStateChanged();
    return true;
}

bool EffectsController::setMusicVoiceEffect(const QString& uuidQ, int effectId)
{
    const std::string uuid = uuidQ.toStdString();
    if (!m_session->hasProject()) {
        spdlog::warn("setMusicVoiceEffect: no project");
        return false;
    }
    const MusicItem* item = m_session->findMusicItem(uuid);
    if (item && isMusicLocked(*item)) {
        spdlog::warn("setMusicVoiceEffect: clip '{}' is locked", uuid);
        return false;
    }
    if (!item) {
        spdlog::warn("setMusicVoiceEffect: music uuid '{}' not found", uuid);
        return false;
    }
    operationLogger()->info("EditorSession::setMusicVoiceEffect: uuid={} effectId={}", uuid, effectId);
    if (item->voiceEffect == effectId)
        return true;
    m_session->commandStack()->push(std::make_unique<SetSliceVoiceEffectCommand>(
        uuid, item->voiceEffect, effectId, m_session->makeMusicVoiceEffectApplyFn()));
    m_session->emitUndoStateChanged();
    return true;
}

} // namespace kx
