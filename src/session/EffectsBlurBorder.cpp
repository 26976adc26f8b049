// Blur and border of a video or photo slice.

#include "session/EffectsController.h"

#include "editor/CommandStack.h"
#include "editor/commands/SliceLookCommands.h"
#include "project/composition/CompositionLayer.h"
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

constexpr int kMaxBlurType = 4;
constexpr double kMaxBlurRadius = 100.0;
constexpr int kMaxBorderWidth = 50;

bool allFinite(std::initializer_list<double> values)
{
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

} // namespace

bool EffectsController::setSliceBlur(const QString& uuidQ, int type, double radius)
{
    const std::string uuid = uuidQ.toStdString();
    VideoSlice* slice = checkedSlice("setSliceBlur", uuid);
    if (!slice)
        return false;
    operationLogger()->info("EditorSession::setSliceBlur: uuid={} type={} radius={:.1f}", uuid, type, radius);
    if (!allFinite({ radius })) {
        spdlog::warn("setSliceBlur: non-finite radius (uuid={})", uuid);
        return false;
    }
    const int clampedType = std::clamp(type, 0, kMaxBlurType);
    if (clampedType != type)
        spdlog::debug("setSliceBlur: type clamped {} -> {} (uuid={})", type, clampedType, uuid);
    const double clampedRadius = std::clamp(radius, 0.0, kMaxBlurRadius);
    if (clampedRadius != radius)
        spdlog::debug("setSliceBlur: radius clamped {} -> {} (uuid={})", radius, clampedRadius, uuid);
    const auto keyframed = writeKeyframeAtPlayhead(
        "setSliceBlur", true, uuid,
        [clampedType, clampedRadius](Keyframe& k) {
            if (k.blur.type == clampedType && k.blur.radius == clampedRadius)
                return false;
            k.blur.type = clampedType;
            k.blur.radius = clampedRadius;
            return true;
        },
        "Set Keyframe Blur");
    if (keyframed)
        return *keyframed;
    return pushSliceBlurCommand(uuid, clampedType, clampedRadius, slice->blurModel.centerX, slice->blurModel.centerY);
}

bool EffectsController::setSliceBlur(const QString& uuidQ, int type, double radius, double centerX, double centerY)
{
    const std::string uuid = uuidQ.toStdString();
    VideoSlice* slice = checkedSlice("setSliceBlur(center)", uuid);
    if (!slice)
        return false;
    operationLogger()->info("EditorSession::setSliceBlur: uuid={} type={} radius={:.1f}", uuid, type, radius);
    if (!allFinite({ radius, centerX, centerY })) {
        spdlog::warn("setSliceBlur(center): non-finite value (uuid={})", uuid);
        return false;
    }
    const BlurState next { std::clamp(type, 0, kMaxBlurType), std::clamp(radius, 0.0, kMaxBlurRadius),
        std::clamp(centerX, 0.0, 1.0), std::clamp(centerY, 0.0, 1.0) };
    const auto keyframed = writeKeyframeAtPlayhead(
        "setSliceBlur(center)", true, uuid,
        [next](Keyframe& k) {
            if (k.blur == next)
                return false;
            k.blur = next;
            return true;
        },
        "Set Keyframe Blur");
    if (keyframed)
        return *keyframed;
    return pushSliceBlurCommand(uuid, next.type, next.radius, next.centerX, next.centerY);
}

QVariantMap EffectsController::sliceBlur(const QString& uuidQ) const
{
    BlurState blur;
    if (m_session->hasProject()) {
        if (const VideoSlice* slice = m_session->findSlice(uuidQ.toStdString()))
            blur = slice->keyframeContext.keyframeArray.empty()
                ? slice->blurModel
                : sliceLayerAt(*slice, m_session->playheadUs()).blurModel;
    }
    return { { QStringLiteral("type"), blur.type }, { QStringLiteral("radius"), blur.radius },
        { QStringLiteral("centerX"), blur.centerX }, { QStringLiteral("centerY"), blur.centerY } };
}

bool EffectsController::setSliceBorder(const QString& uuidQ, int width, const QColor& color)
{
    const std::string uuid = uuidQ.toStdString();
    VideoSlice* slice = checkedSlice("setSliceBorder", uuid);
    if (!slice)
        return false;
    operationLogger()->info("EditorSession::setSliceBorder: uuid={} width={}", uuid, width);
    const int clamped = std::clamp(width, 0, kMaxBorderWidth);
    if (clamped != width)
        spdlog::debug("setSliceBorder: width clamped {} -> {} (uuid={})", width, clamped, uuid);
    const auto argb = static_cast<std::uint32_t>(color.rgba());
    const auto keyframed = writeKeyframeAtPlayhead(
        "setSliceBorder", true, uuid,
        [clamped, hex = argbToRgbaHex(argb)](Keyframe& k) {
            if (k.borderModel.width == static_cast<double>(clamped) && k.borderModel.hexColor == hex)
                return false;
            k.borderModel.width = clamped;
            k.borderModel.hexColor = hex;
            return true;
        },
        "Set Keyframe Border");
    if (keyframed)
        return *keyframed;
    return pushSliceBorderCommand(uuid, clamped, argb);
}

QVariantMap EffectsController::sliceBorder(const QString& uuidQ) const
{
    int width = 0;
    QColor color(255, 255, 255, 255);
    if (m_session->hasProject() && !uuidQ.isEmpty()) {
        if (const VideoSlice* slice = m_session->findSlice(uuidQ.toStdString())) {
            width = slice->borderWidth;
            std::uint32_t argb = slice->borderColor;
            if (!slice->keyframeContext.keyframeArray.empty()) {
                const CompositionLayer layer = sliceLayerAt(*slice, m_session->playheadUs());
                width = layer.borderWidth;
                argb = layer.borderColor;
            }
            color = QColor::fromRgba(argb);
        }
    }
    return { { QStringLiteral("width"), width }, { QStringLiteral("color"), color } };
}

bool EffectsController::pushSliceBlurCommand(
    const std::string& uuid, int type, double radius, double centerX, double centerY)
{
    const VideoSlice* slice = m_session->findSlice(uuid);
    if (!slice)
        return false;
    const BlurState next { type, radius, centerX, centerY };
    if (slice->blurModel == next)
        return true;
    auto apply = [this](const std::string& id, const BlurState& blur) {
        if (!m_session->hasProject()
            || !m_session->project()->setSliceBlur(id, blur.type, blur.radius, blur.centerX, blur.centerY))
            return false;
        notifySliceRow(id);
        return true;
    };
    m_session->commandStack()->push(
        std::make_unique<SetSliceBlurCommand>(uuid, slice->blurModel, next, std::move(apply)));
    m_session->emitUndoStateChanged();
    return true;
}

bool EffectsController::pushSliceBorderCommand(const std::string& uuid, int width, std::uint32_t argb)
{
    const VideoSlice* slice = m_session->findSlice(uuid);
    if (!slice)
        return false;
    if (slice->borderWidth == width && slice->borderColor == argb)
        return true;
    auto apply = [this](const std::string& id, std::int32_t w, std::uint32_t c) {
        if (!m_session->hasProject() || !m_session->project()->setSliceBorder(id, w, c))
            return false;
        notifySliceRow(id);
        return true;
    };
    m_session->commandStack()->push(std::make_unique<SetSliceBorderCommand>(
        uuid, slice->borderWidth, slice->borderColor, width, argb, std::move(apply)));
    m_session->emitUndoStateChanged();
    return true;
}

} // namespace kx
