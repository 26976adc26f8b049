// Keyframe context steps of an item: the command every keyframed edit ends in.

#include "session/EffectsController.h"

#include "editor/CommandStack.h"
#include "editor/commands/KeyframeCommand.h"
#include "project/model/Keyframe.h"
#include "project/model/VideoSlice.h"
#include "project/project/Project.h"
#include "session/EditorSession.h"
#include "session/EffectsKeyframeWriter.h"

#include <spdlog/spdlog.h>

#include <memory>
#include <optional>

namespace kx {

bool EffectsController::pushKeyframeCommand(const std::string& uuid, const KeyframeContext& before,
    const KeyframeContext& after, const char* description, bool mergeable, std::uint64_t mergeKey)
{
    if (!m_session->hasProject() || !m_session->project()->keyframeContextFor(uuid)) {
        spdlog::warn("pushKeyframeCommand: slice uuid '{}' not found", uuid);
        return false;
    }
    const bool topology = keyframeListDiffers(before, after);
    auto apply = [this, topology](const std::string& id, const KeyframeContext& context) {
        if (!m_session->hasProject() || !m_session->project()->setSliceKeyframeContext(id, context)) {
            spdlog::warn("keyframe applyFn: setSliceKeyframeContext failed for uuid={}", id);
            return false;
        }
        if (topology) {
            m_session->bumpSliceTopologyRevision();
            spdlog::debug("keyframe applyFn: sliceTopologyChanged emitted for uuid={} kfCount={}", id,
                context.keyframeArray.size());
        }
        m_session->rebuildCompositionSnapshot();
        emitItemChanged(id);
        requestRepaint();
        return true;
    };
    m_session->commandStack()->push(std::make_unique<SetSliceKeyframeCommand>(
        uuid, before, after, std::move(apply), description ? description : "", mergeable, mergeKey));
    m_session->emitUndoStateChanged();
    return true;
}

bool EffectsController::shiftKeyframesForTrim(const QString& uuidQ, std::int64_t deltaUs)
{
    if (!m_session->hasProject() || deltaUs == 0)
        return true;
    const std::string uuid = uuidQ.toStdString();
    const VideoSlice* slice = m_session->findSlice(uuid);
    if (!slice || slice->keyframeContext.keyframeArray.empty())
        return true;
    KeyframeContext after = slice->keyframeContext;
    // No clamping: keyframes trimmed off the head keep their (negative) times.
    for (Keyframe& k : after.keyframeArray)
        k.timeOffsetUs -= deltaUs;
    return pushKeyframeCommand(uuid, slice->keyframeContext, after, "Shift Keyframes for Trim", false, 0);
}

bool EffectsController::adjustKeyframesForTrim(const QString& uuidQ, std::int64_t newDisplayDurationUs)
{
    if (!m_session->hasProject() || newDisplayDurationUs <= 0)
        return true;
    const VideoSlice* slice = m_session->findSlice(uuidQ.toStdString());
    if (!slice || slice->keyframeContext.keyframeArray.empty())
        return true;
    // Keyframes past the new end are kept: they are not evaluated while the slice is shorter and
    // come back when it grows again. The context is compared with an unchanged copy, so nothing
    // is recorded.
    const KeyframeContext after = slice->keyframeContext;
    if (after != slice->keyframeContext)
        return pushKeyframeCommand(slice->uuid, slice->keyframeContext, after, "Adjust Keyframes for Trim", false, 0);
    return true;
}

std::optional<bool> EffectsController::writeKeyframeAtPlayhead(const char* op, bool logOutside, const std::string& uuid,
    const std::function<bool(Keyframe&)>& edit, const char* description, bool keepSliceVolume)
{
    if (!m_session->hasProject())
        return std::nullopt;
    KeyframeBase base;
    const KeyframeContext* context = nullptr;
    std::int64_t start = 0;
    if (const VideoSlice* slice = m_session->findSlice(uuid)) {
        context = &slice->keyframeContext;
        start = slice->startTimeUs;
        base.opacity = slice->opacity;
        base.transform = slice->transform;
        base.volume = keepSliceVolume ? slice->volume : 1.0;
        base.blur = slice->blurModel;
        base.borderWidth = slice->borderWidth;
        base.borderColor = slice->borderColor;
        base.mask = slice->mask;
        base.filter = slice->filter;
        base.type = keyframe_kind::Visual;
        base.lengthUs = slice->displayDurationUs;
    } else if (const SubtitleItem* text = m_session->findSubtitleItem(uuid)) {
        context = &text->keyframeContext;
        start = text->startTimeUs;
        base.transform = text->transform;
        base.transform.posXNorm = text->posXNorm;
        base.transform.posYNorm = text->posYNorm;
        base.mask = text->mask;
        base.type = keyframe_kind::Text;
        base.lengthUs = text->endTimeUs - text->startTimeUs;
        base.subtitle = text;
    }
    if (!context || context->keyframeArray.empty())
        return std::nullopt;

    const std::int64_t localUs = m_session->playheadUs() - start;
    if (!isLocalTimeInsideItem(m_session->project()->currentState(), uuid, localUs)) {
        if (logOutside)
            spdlog::debug("{}: playhead outside keyframed slice uuid={} localUs={}", op, uuid, localUs);
        return false;
    }
    KeyframeContext after = *context;
    Keyframe* keyframe = findOrInsertKeyframeAt(after, localUs, keyframeToleranceUs(), base);
    if (!keyframe)
        return std::nullopt;
    if (!edit(*keyframe))
        return true; // the keyframe already holds the values
    resetFirstKeyframeEasing(after.keyframeArray);
    return pushKeyframeCommand(uuid, *context, after, description, true, 0);
}

} // namespace kx
