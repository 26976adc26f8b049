// Video cutout of a slice (background removal on and off, feather, expand) and the outline drawn
// around the cut-out subject. Every change is one step; changes of the same property merge.
// No matte runtime runs in this build: enabling records the slice's cutout, and the matte job
// entry reports the runtime as unavailable.

#include "session/EffectsController.h"

#include "editor/CommandStack.h"
#include "editor/commands/SliceKeyingCommands.h"
#include "project/model/MediaInfo.h"
#include "project/model/VideoSlice.h"
#include "project/project/Project.h"
#include "render/gpu/CutoutStroke.h"
#include "session/CutoutStrokeColors.h"
#include "session/EditorSession.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace kx {

namespace {

constexpr int kCutoutEnableTypeId = 1030;
constexpr int kCutoutFeatherTypeId = 1031;
constexpr int kCutoutExpandTypeId = 1032;
constexpr int kStrokeTypeTypeId = 1054;
constexpr int kStrokeSizeTypeId = 1055;
constexpr int kStrokeDistanceTypeId = 1056;
constexpr int kStrokeColorTypeId = 1057;
constexpr int kStrokeOpacityTypeId = 1058;
constexpr int kCutoutRoleHint = 1256;

CutoutState currentCutout(const VideoSlice& slice)
{
    CutoutState c = slice.videoCutoutInfo.value_or(CutoutState {});
    c.enabled = slice.videoCutoutInfo.has_value();
    return c;
}

CutoutStrokeState currentStroke(const VideoSlice& slice)
{
    return slice.stroke.value_or(CutoutStrokeState {});
}

// The default outline colour of a style (RRGGBB).
const char* defaultStrokeRgb(int style)
{
    switch (style) {
    case 1:
        return "FE6F6F";
    case 3:
        return "7BEDBD";
    case 5:
        return "6F7DFE";
    case 6:
        return "F8861D";
    case 7:
        return "FA00FF";
    case 8:
        return "299395";
    case 9:
        return "D9D9D9";
    default:
        return "FFFFFF";
    }
}

bool isHexDigits(const QString& s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
            || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
    });
}

} // namespace

std::string strokeHex8(const QString& rrggbb, double opacity)
{
    const int alpha = std::clamp(static_cast<int>(std::lround(opacity * 255.0 / 100.0)), 0, 255);
    QString rgb = rrggbb;
    if (rgb.startsWith(QLatin1Char('#')))
        rgb.remove(0, 1);
    if (rgb.size() == 6 && isHexDigits(rgb)) {
        rgb = rgb.toUpper();
    } else {
        spdlog::warn("strokeHex8: invalid colour '{}', falling back to white", rrggbb.toStdString());
        rgb = QStringLiteral("FFFFFF");
    }
    return (rgb + QStringLiteral("%1").arg(alpha, 2, 16, QLatin1Char('0')).toUpper()).toStdString();
}

double strokeOpacityPct(const std::string& hexColor)
{
    if (hexColor.size() > 7) {
        bool ok = false;
        const int v = QString::fromStdString(hexColor.substr(6, 2)).toInt(&ok, 16);
        if (ok)
            return v * 100.0 / 255.0;
    }
    return 100.0;
}

QString strokeRgbHex(const std::string& hexColor)
{
    if (hexColor.size() < 6)
        return QStringLiteral("FFFFFF");
    return QString::fromStdString(hexColor.substr(0, 6)).toUpper();
}

VideoSlice* EffectsController::cutoutSlice(const char* op, const QString& uuidQ) const
{
    const std::string uuid = uuidQ.toStdString();
    if (!m_session->hasProject()) {
        spdlog::warn("{}: no project", op);
        return nullptr;
    }
    VideoSlice* slice = m_session->findSlice(uuid);
    if (slice && isSliceLocked(*slice)) {
        spdlog::warn("{}: clip '{}' is locked", op, uuid);
        return nullptr;
    }
    if (!slice) {
        spdlog::warn("{}: slice '{}' not found", op, uuid);
        return nullptr;
    }
    if (slice->mediaType() != media_type::Video) {
        spdlog::debug("{}: refusing non-video slice '{}'", op, uuid);
        return nullptr;
    }
    return slice;
}

VideoSlice* EffectsController::strokeEditableSlice(const QString& uuid, const char* op) const
{
    VideoSlice* slice = cutoutSlice(op, uuid);
    if (slice && !slice->hasCutout()) {
        spdlog::debug("{}: refusing slice '{}' -- cutout is off", op, slice->uuid);
        return nullptr;
    }
    return slice;
}

// ---- Cutout ----

bool EffectsController::setSliceCutoutEnabled(const QString& uuidQ, bool enabled)
{
    VideoSlice* slice = cutoutSlice("setSliceCutoutEnabled", uuidQ);
    if (!slice)
        return false;
    const std::string uuid = slice->uuid;
    CutoutState next;
    bool strokeGoes = false;
    if (enabled) {
        next = currentCutout(*slice);
        next.enabled = true;
        if (next.masksDirectory.empty())
            next.masksDirectory = "Cutout/" + uuid;
    } else {
        next.enabled = false;
        strokeGoes = slice->stroke && slice->stroke->type != 0;
    }
    const bool ownMacro = strokeGoes && !m_session->isInMacro();
    if (ownMacro)
        m_session->beginMacro(QStringLiteral("DisableCutoutWithStroke"));
    const bool ok = pushCutoutCommand(uuid, next, kCutoutEnableTypeId, false);
    if (ok && strokeGoes)
        pushCutoutStrokeCommand(uuid, CutoutStrokeState {}, kStrokeTypeTypeId, false);
    if (ownMacro)
        m_session->endMacro();
    if (ok && enabled)
        spdlog::info("setSliceCutoutEnabled: matte job for '{}' unavailable (no matte runtime in this build)", uuid);
    return ok;
}

bool EffectsController::setCutoutFeather(const QString& uuidQ, double feather)
{
    VideoSlice* slice = cutoutSlice("setCutoutFeather", uuidQ);
    if (!slice || !std::isfinite(feather))
        return false;
    CutoutState next = currentCutout(*slice);
    next.enabled = true;
    next.feather = std::clamp(feather, 0.0, 100.0);
    return pushCutoutCommand(slice->uuid, next, kCutoutFeatherTypeId, true);
}

bool EffectsController::setCutoutExpand(const QString& uuidQ, double expand)
{
    VideoSlice* slice = cutoutSlice("setCutoutExpand", uuidQ);
    if (!slice || !std::isfinite(expand))
        return false;
    CutoutState next = currentCutout(*slice);
    next.enabled = true;
    next.expand = std::clamp(expand, -20.0, 20.0);
    return pushCutoutCommand(slice->uuid, next, kCutoutExpandTypeId, true);
}

bool EffectsController::pushCutoutCommand(const std::string& uuid, const CutoutState& next, int typeId, bool mergeable)
{
    const VideoSlice* slice = m_session->findSlice(uuid);
    if (!slice)
        return false;
    auto apply = [this](const std::string& id, const CutoutState& state) {
        if (!m_session->hasProject())
            return false;
        Project& project = *m_session->project();
        const bool ok = state.enabled
            ? project.setSliceCutout(id, state.masksDirectory, state.fallbackMasksDirectory, state.feather, state.expand)
            : project.clearSliceCutout(id);
        if (!ok)
            return false;
        m_session->rebuildCompositionSnapshot();
        notifySliceRow(id, kCutoutRoleHint);
        return true;
    };
    m_session->commandStack()->push(
        std::make_unique<SetSliceCutoutCommand>(uuid, currentCutout(*slice), next, std::move(apply), typeId, mergeable));
    m_session->emitUndoStateChanged();
    return true;
}

QVariantMap EffectsController::sliceCutout(const QString& uuidQ) const
{
    QVariantMap map { { QStringLiteral("enabled"), false }, { QStringLiteral("feather"), 0.0 },
        { QStringLiteral("expand"), 0.0 }, { QStringLiteral("matteReady"), false }, { QStringLiteral("jobKey"), QString() } };
    if (!m_session->hasProject() || uuidQ.isEmpty())
        return map;
    const VideoSlice* slice = m_session->findSlice(uuidQ.toStdString());
    if (slice && slice->videoCutoutInfo) {
        map[QStringLiteral("enabled")] = true;
        map[QStringLiteral("feather")] = slice->videoCutoutInfo->feather;
        map[QStringLiteral("expand")] = slice->videoCutoutInfo->expand;
    }
    return map;
}

// ---- Stroke ----

bool EffectsController::setCutoutStrokeType(const QString& uuidQ, int type)
{
    VideoSlice* slice = strokeEditableSlice(uuidQ, "setCutoutStrokeType");
    if (!slice)
        return false;
    if (type < 0 || type > 9 || type == 2 || type == 4) {
        spdlog::warn("setCutoutStrokeType: unsupported type {}", type);
        return false;
    }
    CutoutStrokeState next;
    if (type != 0) {
        const CutoutStrokeSettings s = cutoutStrokeSettings(type);
        next.type = type;
        next.size = s.defaultSize / 100.0;
        next.distance = s.defaultDistance;
        next.hexColor = strokeHex8(QString::fromLatin1(defaultStrokeRgb(type)), 100.0);
    }
    return pushCutoutStrokeCommand(slice->uuid, next, kStrokeTypeTypeId, false);
}

bool EffectsController::setCutoutStrokeSize(const QString& uuidQ, double sizeDraft)
{
    VideoSlice* slice = strokeEditableSlice(uuidQ, "setCutoutStrokeSize");
    if (!slice || !std::isfinite(sizeDraft))
        return false;
    CutoutStrokeState next = currentStroke(*slice);
    if (next.type == 0) {
        spdlog::debug("setCutoutStrokeSize: no stroke style selected on '{}'", slice->uuid);
        return false;
    }
    const CutoutStrokeSettings s = cutoutStrokeSettings(next.type);
    next.size = std::clamp(sizeDraft, static_cast<double>(s.sizeMin), static_cast<double>(s.sizeMax)) / 100.0;
    return pushCutoutStrokeCommand(slice->uuid, next, kStrokeSizeTypeId, true);
}

bool EffectsController::setCutoutStrokeDistance(const QString& uuidQ, double distanceDraft)
{
    VideoSlice* slice = strokeEditableSlice(uuidQ, "setCutoutStrokeDistance");
    if (!slice || !std::isfinite(distanceDraft))
        return false;
    CutoutStrokeState next = currentStroke(*slice);
    if (next.type == 0) {
        spdlog::debug("setCutoutStrokeDistance: no stroke style selected on '{}'", slice->uuid);
        return false;
    }
    const CutoutStrokeSettings s = cutoutStrokeSettings(next.type);
    next.distance = std::clamp(distanceDraft, static_cast<double>(s.distanceMin), static_cast<double>(s.distanceMax));
    return pushCutoutStrokeCommand(slice->uuid, next, kStrokeDistanceTypeId, true);
}

bool EffectsController::setCutoutStrokeColor(const QString& uuidQ, const QString& rrggbb)
{
    VideoSlice* slice = strokeEditableSlice(uuidQ, "setCutoutStrokeColor");
    if (!slice)
        return false;
    CutoutStrokeState next = currentStroke(*slice);
    const double opacity = slice->stroke ? strokeOpacityPct(slice->stroke->hexColor) : 100.0;
    if (next.type == 0) {
        spdlog::debug("setCutoutStrokeColor: no stroke style selected on '{}'", slice->uuid);
        return false;
    }
    next.hexColor = strokeHex8(rrggbb, opacity);
    return pushCutoutStrokeCommand(slice->uuid, next, kStrokeColorTypeId, true);
}

bool EffectsController::setCutoutStrokeOpacity(const QString& uuidQ, double opacityPct)
{
    VideoSlice* slice = strokeEditableSlice(uuidQ, "setCutoutStrokeOpacity");
    if (!slice || !std::isfinite(opacityPct))
        return false;
    CutoutStrokeState next = currentStroke(*slice);
    const QString rgb = slice->stroke ? strokeRgbHex(slice->stroke->hexColor) : QStringLiteral("FFFFFF");
    if (next.type == 0) {
        spdlog::debug("setCutoutStrokeOpacity: no stroke style selected on '{}'", slice->uuid);
        return false;
    }
    next.hexColor = strokeHex8(rgb, std::clamp(opacityPct, 0.0, 100.0));
    return pushCutoutStrokeCommand(slice->uuid, next, kStrokeOpacityTypeId, true);
}

bool EffectsController::pushCutoutStrokeCommand(
    const std::string& uuid, const CutoutStrokeState& next, int typeId, bool mergeable)
{
    const VideoSlice* slice = m_session->findSlice(uuid);
    if (!slice)
        return false;
    auto apply = [this](const std::string& id, const CutoutStrokeState& state) {
        if (!m_session->hasProject())
            return false;
        Project& project = *m_session->project();
        const bool ok = state.type != 0
            ? project.setSliceCutoutStroke(id, state.type, state.size, state.distance, state.hexColor)
            : project.clearSliceCutoutStroke(id);
        if (!ok)
            return false;
        m_session->rebuildCompositionSnapshot();
        notifySliceRow(id, kCutoutRoleHint);
        return true;
    };
    m_session->commandStack()->push(std::make_unique<SetSliceCutoutStrokeCommand>(
        uuid, currentStroke(*slice), next, std::move(apply), typeId, mergeable));
    m_session->emitUndoStateChanged();
    // The edited outline shows only inside the slice: bring the playhead there when it is idle.
    if (const VideoSlice* s = m_session->findSlice(uuid); s && !m_session->isPlaying()) {
        const std::int64_t p = m_session->playheadUs();
        if (p < s->startTimeUs || p >= s->startTimeUs + s->displayDurationUs) {
            m_session->setPlayheadUs(s->startTimeUs);
            emit m_session->playheadMsChanged();
        }
    }
    return true;
}

QVariantMap EffectsController::sliceCutoutStroke(const QString& uuidQ) const
{
    QVariantMap map { { QStringLiteral("type"), 0 }, { QStringLiteral("size"), 0.0 },
        { QStringLiteral("distance"), 0.0 }, { QStringLiteral("hexColor"), QStringLiteral("FFFFFF") },
        { QStringLiteral("opacity"), 100.0 } };
    if (!m_session->hasProject() || uuidQ.isEmpty())
        return map;
    const VideoSlice* slice = m_session->findSlice(uuidQ.toStdString());
    if (slice && slice->stroke) {
        map[QStringLiteral("type")] = slice->stroke->type;
        map[QStringLiteral("size")] = slice->stroke->size * 100.0;
        map[QStringLiteral("distance")] = slice->stroke->distance;
        map[QStringLiteral("hexColor")] = strokeRgbHex(slice->stroke->hexColor);
        map[QStringLiteral("opacity")] = strokeOpacityPct(slice->stroke->hexColor);
    }
    return map;
}

} // namespace kx
