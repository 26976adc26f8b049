// Chroma key of a video slice: the picked colour and where it was picked, intensity, spill and
// the reset. Every change is one step; changes of the same property on the same slice merge.

#include "session/EffectsController.h"

#include "editor/CommandStack.h"
#include "editor/commands/SliceKeyingCommands.h"
#include "project/model/VideoSlice.h"
#include "project/project/Project.h"
#include "session/EditorSession.h"

#include <QColor>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace kx {

namespace {

constexpr int kChromaColorTypeId = 1027;
constexpr int kChromaIntensityTypeId = 1028;
constexpr int kChromaSpillTypeId = 1029;
// The clip row's role the chroma panel listens to.
constexpr int kChromaRoleHint = 1256;

ChromaState defaultChroma()
{
    ChromaState c;
    c.positionX = 0.5;
    c.positionY = 0.5;
    c.intColor = 0;
    c.intensity = 0.25;
    c.spill = 0.5;
    return c;
}

ChromaState currentChroma(const VideoSlice& slice)
{
    ChromaState c = slice.chroma.value_or(defaultChroma());
    c.enabled = slice.chroma.has_value();
    return c;
}

} // namespace

namespace {

// The checks every chroma setter runs, logged under its name.
VideoSlice* chromaTarget(EditorSession& session, const char* op, const QString& uuidQ, bool locked)
{
    const std::string uuid = uuidQ.toStdString();
    if (!session.hasProject()) {
        spdlog::warn("{}: no project", op);
        return nullptr;
    }
    if (locked) {
        spdlog::warn("{}: clip '{}' is locked", op, uuid);
        return nullptr;
    }
    VideoSlice* slice = session.findSlice(uuid);
    if (!slice)
        spdlog::warn("{}: slice '{}' not found", op, uuid);
    return slice;
}

} // namespace

VideoSlice* EffectsController::chromaSlice(const char* op, const QString& uuidQ) const
{
    const VideoSlice* found = m_session->hasProject() ? m_session->findSlice(uuidQ.toStdString()) : nullptr;
    return chromaTarget(*m_session, op, uuidQ, found && isSliceLocked(*found));
}

bool EffectsController::setChromaColorAndPosition(
    const QString& uuidQ, const QColor& color, double posXNorm, double posYNorm)
{
    VideoSlice* slice = chromaSlice("setChromaColorAndPosition", uuidQ);
    if (!slice)
        return false;
    if (!std::isfinite(posXNorm) || !std::isfinite(posYNorm) || !color.isValid()) {
        spdlog::warn("setChromaColorAndPosition: key colour or position out of range (uuid={})", slice->uuid);
        return false;
    }
    ChromaState next = currentChroma(*slice);
    next.enabled = true;
    next.positionX = std::clamp(posXNorm, 0.0, 1.0);
    next.positionY = std::clamp(posYNorm, 0.0, 1.0);
    const auto packed = (static_cast<std::uint32_t>(color.red()) << 24) | (static_cast<std::uint32_t>(color.green()) << 16)
        | (static_cast<std::uint32_t>(color.blue()) << 8) | static_cast<std::uint32_t>(color.alpha());
    next.intColor = static_cast<std::int32_t>(packed);
    return pushChromaCommand(slice->uuid, next, kChromaColorTypeId, true);
}

bool EffectsController::setChromaIntensity(const QString& uuidQ, double intensity)
{
    VideoSlice* slice = chromaSlice("setChromaIntensity", uuidQ);
    if (!slice)
        return false;
    if (!std::isfinite(intensity)) {
        spdlog::warn("setChromaIntensity: intensity not finite (uuid={})", slice->uuid);
        return false;
    }
    ChromaState next = currentChroma(*slice);
    next.enabled = true;
    next.intensity = std::clamp(intensity, 0.0, 1.0);
    return pushChromaCommand(slice->uuid, next, kChromaIntensityTypeId, true);
}

bool EffectsController::setChromaSpill(const QString& uuidQ, double spill)
{
    VideoSlice* slice = chromaSlice("setChromaSpill", uuidQ);
    if (!slice)
        return false;
    if (!std::isfinite(spill)) {
        spdlog::warn("setChromaSpill: spill not finite (uuid={})", slice->uuid);
        return false;
    }
    ChromaState next = currentChroma(*slice);
    next.enabled = true;
    next.spill = std::clamp(spill, 0.0, 1.0);
    return pushChromaCommand(slice->uuid, next, kChromaSpillTypeId, true);
}

bool EffectsController::resetChroma(const QString& uuidQ)
{
    VideoSlice* slice = chromaSlice("resetChroma", uuidQ);
    if (!slice)
        return false;
    ChromaState next = defaultChroma();
    next.enabled = false;
    return pushChromaCommand(slice->uuid, next, kChromaColorTypeId, false);
}

bool EffectsController::pushChromaCommand(const std::string& uuid, const ChromaState& next, int typeId, bool mergeable)
{
    const VideoSlice* slice = m_session->findSlice(uuid);
    if (!slice)
        return false;
    auto apply = [this](const std::string& id, const ChromaState& state) {
        if (!m_session->hasProject())
            return false;
        Project& project = *m_session->project();
        const bool ok = state.enabled
            ? project.setSliceChroma(id, state.positionX, state.positionY, state.intColor, state.intensity, state.spill)
            : project.clearSliceChroma(id);
        if (!ok)
            return false;
        m_session->rebuildCompositionSnapshot();
        notifySliceRow(id, kChromaRoleHint);
        return true;
    };
    m_session->commandStack()->push(
        std::make_unique<SetSliceChromaCommand>(uuid, currentChroma(*slice), next, std::move(apply), typeId, mergeable));
    m_session->emitUndoStateChanged();
    return true;
}

QVariantMap EffectsController::sliceChroma(const QString& uuidQ) const
{
    ChromaState c = defaultChroma();
    bool enabled = false;
    if (m_session->hasProject() && !uuidQ.isEmpty()) {
        if (const VideoSlice* slice = m_session->findSlice(uuidQ.toStdString()); slice && slice->chroma) {
            c = *slice->chroma;
            enabled = true;
        }
    }
    const auto packed = static_cast<std::uint32_t>(c.intColor);
    const QColor color(static_cast<int>((packed >> 24) & 0xFF), static_cast<int>((packed >> 16) & 0xFF),
        static_cast<int>((packed >> 8) & 0xFF), static_cast<int>(packed & 0xFF));
    return { { QStringLiteral("enabled"), enabled }, { QStringLiteral("positionX"), c.positionX },
        { QStringLiteral("positionY"), c.positionY }, { QStringLiteral("color"), color },
        { QStringLiteral("intensity"), c.intensity }, { QStringLiteral("spill"), c.spill } };
}

} // namespace kx
