// Audio fades of video slices and music items: the fade rule, the undoable setters, the fade
// panel's live previews and the getters.

#include "session/EffectsController.h"
#include "session/EffectsFadeRule.h"

#include "editor/CommandStack.h"
#include "editor/commands/MusicCommands.h"
#include "editor/commands/SliceAudioCommands.h"
#include "project/model/MusicItem.h"
#include "project/model/Tracks.h"
#include "project/model/VideoSlice.h"
#include "project/project/Project.h"
#include "session/ClipEditController.h"
#include "session/EditorSession.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace kx {

namespace {

constexpr std::int64_t kFadeStepUs = 100000;
constexpr std::int64_t kFadeMarginUs = 10000;
constexpr std::int64_t kFadeCeilingUs = 10000000;

std::int64_t effectiveFadeIn(const MusicItem& m)
{
    return m.hasFadeIn ? m.fadeInDurationUs : 0;
}

std::int64_t effectiveFadeOut(const MusicItem& m)
{
    return m.hasFadeOut ? m.fadeOutDurationUs : 0;
}

// Which fade a setter takes from the caller; the other keeps the stored value.
enum class FadeSide { Both, In, Out };

} // namespace

std::int64_t fadeSecondsToUs(double seconds)
{
    if (!(seconds > 0.0))
        return 0;
    // Far beyond any item length: saturate instead of overflowing the conversion.
    if (!std::isfinite(seconds) || seconds > 1e9)
        return std::numeric_limits<std::int64_t>::max() / 2;
    return static_cast<std::int64_t>(seconds * 1000000.0 + 0.5);
}

std::int64_t maxFadeDurationUs(std::int64_t itemDurationUs)
{
    if (itemDurationUs <= kFadeMarginUs)
        return 0;
    const std::int64_t half = (itemDurationUs - kFadeMarginUs) / 2;
    if (half <= 0)
        return 0;
    return std::min(half / kFadeStepUs * kFadeStepUs, kFadeCeilingUs);
}

std::int64_t clampFadeDurationUs(std::int64_t itemDurationUs, std::int64_t requestedUs)
{
    if (requestedUs <= 0)
        return 0;
    return std::min(requestedUs / kFadeStepUs * kFadeStepUs, maxFadeDurationUs(itemDurationUs));
}

bool EffectsController::isMusicLocked(const MusicItem& item) const
{
    if (item.locked)
        return true;
    if (const ClipEditController* clipEdit = m_session->clipEditController())
        return clipEdit->isClipLocked(QString::fromStdString(item.uuid));
    return false;
}

void EffectsController::notifyMusicRow(const std::string& uuid) const
{
    if (!m_session->hasProject())
        return;
    for (const AudioTrack& t : m_session->project()->currentState().audioTracks)
        for (std::size_t i = 0; i < t.items.size(); ++i)
            if (t.items[i].uuid == uuid) {
                emit m_session->musicChanged(
                    m_session->currentPageId(), static_cast<int>(i), QString::fromStdString(t.uuid));
                return;
            }
}

namespace {

// The shared guards and rule of the slice and music fade setters.
template <typename Push>
bool runSliceFadeSetter(EditorSession* session, const char* op, const QString& uuidQ, double inSec, double outSec,
    FadeSide side, const std::function<bool(const VideoSlice&)>& locked, Push push)
{
    if (!session->hasProject())
        return false;
    const std::string uuid = uuidQ.toStdString();
    const VideoSlice* slice = session->findSlice(uuid);
    if (slice && locked(*slice)) {
        spdlog::warn("{}: clip '{}' is locked", op, uuid);
        return false;
    }
    if (!slice) {
        spdlog::warn("{}: slice uuid '{}' not found", op, uuid);
        return false;
    }
    const std::int64_t length = slice->displayDurationUs;
    const std::int64_t fadeIn
        = side == FadeSide::Out ? slice->fadeInIntervalUs : clampFadeDurationUs(length, fadeSecondsToUs(inSec));
    const std::int64_t fadeOut
        = side == FadeSide::In ? slice->fadeOutIntervalUs : clampFadeDurationUs(length, fadeSecondsToUs(outSec));
    return push(uuid, fadeIn, fadeOut);
}

} // namespace

bool EffectsController::setSliceFade(const QString& uuid, double inSeconds, double outSeconds)
{
    return runSliceFadeSetter(
        m_session, "setSliceFade", uuid, inSeconds, outSeconds, FadeSide::Both,
        [this](const VideoSlice& s) { return isSliceLocked(s); },
        [this](const std::string& id, std::int64_t in, std::int64_t out) { return pushSliceFadeCommand(id, in, out); });
}

bool EffectsController::setSliceFadeIn(const QString& uuid, double seconds)
{
    return runSliceFadeSetter(
        m_session, "setSliceFadeIn", uuid, seconds, 0.0, FadeSide::In,
        [this](const VideoSlice& s) { return isSliceLocked(s); },
        [this](const std::string& id, std::int64_t in, std::int64_t out) { return pushSliceFadeCommand(id, in, out); });
}

bool EffectsController::setSliceFadeOut(const QString& uuid, double seconds)
{
    return runSliceFadeSetter(
        m_session, "setSliceFadeOut", uuid, 0.0, seconds, FadeSide::Out,
        [this](const VideoSlice& s) { return isSliceLocked(s); },
        [this](const std::string& id, std::int64_t in, std::int64_t out) { return pushSliceFadeCommand(id, in, out); });
}

namespace {

template <typename Push>
bool runMusicFadeSetter(EditorSession* session, const char* op, const QString& uuidQ, double inSec, double outSec,
    FadeSide side, const std::function<bool(const MusicItem&)>& locked, Push push)
{
    if (!session->hasProject())
        return false;
    const std::string uuid = uuidQ.toStdString();
    const MusicItem* item = session->findMusicItem(uuid);
    if (item && locked(*item)) {
        spdlog::warn("{}: music '{}' is locked", op, uuid);
        return false;
    }
    if (!item) {
        spdlog::warn("{}: music uuid '{}' not found", op, uuid);
        return false;
    }
    const std::int64_t length = item->sliceDurationUs;
    const std::int64_t fadeIn
        = side == FadeSide::Out ? effectiveFadeIn(*item) : clampFadeDurationUs(length, fadeSecondsToUs(inSec));
    const std::int64_t fadeOut
        = side == FadeSide::In ? effectiveFadeOut(*item) : clampFadeDurationUs(length, fadeSecondsToUs(outSec));
    return push(uuid, fadeIn, fadeOut);
}

} // namespace

bool EffectsController::setMusicFade(const QString& uuid, double inSeconds, double outSeconds)
{
    return runMusicFadeSetter(
        m_session, "setMusicFade", uuid, inSeconds, outSeconds, FadeSide::Both,
        [this](const MusicItem& m) { return isMusicLocked(m); },
        [this](const std::string& id, std::int64_t in, std::int64_t out) { return pushMusicFadeCommand(id, in, out); });
}

bool EffectsController::setMusicFadeIn(const QString& uuid, double seconds)
{
    return runMusicFadeSetter(
        m_session, "setMusicFadeIn", uuid, seconds, 0.0, FadeSide::In,
        [this](const MusicItem& m) { return isMusicLocked(m); },
        [this](const std::string& id, std::int64_t in, std::int64_t out) { return pushMusicFadeCommand(id, in, out); });
}

bool EffectsController::setMusicFadeOut(const QString& uuid, double seconds)
{
    return runMusicFadeSetter(
        m_session, "setMusicFadeOut", uuid, 0.0, seconds, FadeSide::Out,
        [this](const MusicItem& m) { return isMusicLocked(m); },
        [this](const std::string& id, std::int64_t in, std::int64_t out) { return pushMusicFadeCommand(id, in, out); });
}

bool EffectsController::pushSliceFadeCommand(const std::string& uuid, std::int64_t fadeInUs, std::int64_t fadeOutUs)
{
    const VideoSlice* slice = m_session->findSlice(uuid);
    if (!slice)
        return false;
    if (slice->fadeInIntervalUs == fadeInUs && slice->fadeOutIntervalUs == fadeOutUs)
        return true;
    auto apply = [this](const std::string& id, std::int64_t in, std::int64_t out) {
        return m_session->applySliceAudioFades(id, in, out, false);
    };
    m_session->commandStack()->push(std::make_unique<SetSliceFadeCommand>(
        uuid, slice->fadeInIntervalUs, slice->fadeOutIntervalUs, fadeInUs, fadeOutUs, std::move(apply)));
    m_session->emitUndoStateChanged();
    return true;
}

bool EffectsController::pushMusicFadeCommand(const std::string& uuid, std::int64_t fadeInUs, std::int64_t fadeOutUs)
{
    const MusicItem* item = m_session->findMusicItem(uuid);
    if (!item)
        return false;
    const std::int64_t oldIn = effectiveFadeIn(*item);
    const std::int64_t oldOut = effectiveFadeOut(*item);
    if (oldIn == fadeInUs && oldOut == fadeOutUs)
        return true;
    auto apply = [this](const std::string& id, std::int64_t in, std::int64_t out) {
        return applyMusicFade(id, in, out, false);
    };
    m_session->commandStack()->push(
        std::make_unique<SetMusicFadeCommand>(uuid, oldIn, oldOut, fadeInUs, fadeOutUs, std::move(apply)));
    m_session->emitUndoStateChanged();
    return true;
}

bool EffectsController::applyMusicFade(
    const std::string& uuid, std::int64_t fadeInUs, std::int64_t fadeOutUs, bool live)
{
    if (!m_session->hasProject() || !m_session->project()->setMusicFade(uuid, fadeInUs, fadeOutUs, !live))
        return false;
    if (live)
        m_session->patchSnapshotAudioFades(
            uuid, std::max<std::int64_t>(fadeInUs, 0), std::max<std::int64_t>(fadeOutUs, 0), false);
    notifyMusicRow(uuid);
    return true;
}

bool EffectsController::previewSliceFade(const QString& uuidQ, double inSeconds, double outSeconds)
{
    if (!m_session->hasProject())
        return false;
    const std::string uuid = uuidQ.toStdString();
    const VideoSlice* slice = m_session->findSlice(uuid);
    if (!slice || isSliceLocked(*slice))
        return false;
    const std::int64_t length = slice->displayDurationUs;
    return m_session->applySliceAudioFades(uuid, clampFadeDurationUs(length, fadeSecondsToUs(inSeconds)),
        clampFadeDurationUs(length, fadeSecondsToUs(outSeconds)), true);
}

bool EffectsController::previewMusicFade(const QString& uuidQ, double inSeconds, double outSeconds)
{
    if (!m_session->hasProject())
        return false;
    const std::string uuid = uuidQ.toStdString();
    const MusicItem* item = m_session->findMusicItem(uuid);
    if (!item || isMusicLocked(*item))
        return false;
    const std::int64_t length = item->sliceDurationUs;
    return applyMusicFade(uuid, clampFadeDurationUs(length, fadeSecondsToUs(inSeconds)),
        clampFadeDurationUs(length, fadeSecondsToUs(outSeconds)), true);
}

QVariantMap EffectsController::sliceFade(const QString& uuidQ) const
{
    const VideoSlice* slice
        = m_session->hasProject() && !uuidQ.isEmpty() ? m_session->findSlice(uuidQ.toStdString()) : nullptr;
    if (!slice)
        return { { QStringLiteral("fadeInSec"), 0.0 }, { QStringLiteral("fadeOutSec"), 0.0 },
            { QStringLiteral("durationSec"), 0.0 }, { QStringLiteral("maxFadeSec"), 0.0 },
            { QStringLiteral("startMs"), qint64(0) }, { QStringLiteral("endMs"), qint64(0) },
            { QStringLiteral("assetPath"), QString() }, { QStringLiteral("mediaBeginUs"), qint64(0) },
            { QStringLiteral("mediaDurationUs"), qint64(0) } };
    const std::int64_t mediaDuration = slice->beginUs < slice->endUs
        ? slice->endUs - slice->beginUs
        : std::max<std::int64_t>(slice->mediaInfo.durationUs - slice->beginUs, 0);
    return { { QStringLiteral("fadeInSec"), static_cast<double>(slice->fadeInIntervalUs) / 1e6 },
        { QStringLiteral("fadeOutSec"), static_cast<double>(slice->fadeOutIntervalUs) / 1e6 },
        { QStringLiteral("durationSec"), static_cast<double>(slice->displayDurationUs) / 1e6 },
        { QStringLiteral("maxFadeSec"), static_cast<double>(maxFadeDurationUs(slice->displayDurationUs)) / 1e6 },
        { QStringLiteral("startMs"), qint64(slice->startTimeUs / 1000) },
        { QStringLiteral("endMs"), qint64((slice->startTimeUs + slice->displayDurationUs) / 1000) },
        { QStringLiteral("assetPath"), QString::fromStdString(slice->mediaInfo.imagePath) },
        { QStringLiteral("mediaBeginUs"), qint64(slice->beginUs) },
        { QStringLiteral("mediaDurationUs"), qint64(mediaDuration) } };
}

QVariantMap EffectsController::musicFade(const QString& uuidQ) const
{
    const MusicItem* item
        = m_session->hasProject() && !uuidQ.isEmpty() ? m_session->findMusicItem(uuidQ.toStdString()) : nullptr;
    const std::int64_t in = item ? effectiveFadeIn(*item) : 0;
    const std::int64_t out = item ? effectiveFadeOut(*item) : 0;
    const std::int64_t length = item ? item->sliceDurationUs : 0;
    const std::int64_t start = item ? item->startTimeUs : 0;
    return { { QStringLiteral("fadeInSec"), static_cast<double>(in) / 1e6 },
        { QStringLiteral("fadeOutSec"), static_cast<double>(out) / 1e6 },
        { QStringLiteral("durationSec"), static_cast<double>(length) / 1e6 },
        { QStringLiteral("maxFadeSec"), static_cast<double>(maxFadeDurationUs(length)) / 1e6 },
        { QStringLiteral("startMs"), qint64(start / 1000) },
        { QStringLiteral("endMs"), qint64((start + length) / 1000) },
        { QStringLiteral("assetPath"), item ? QString::fromStdString(item->path) : QString() },
        { QStringLiteral("mediaBeginUs"), qint64(item ? item->beginUs : 0) },
        { QStringLiteral("mediaDurationUs"), qint64(length) } };
}

} // namespace kx
