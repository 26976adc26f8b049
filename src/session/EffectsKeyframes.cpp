// Keyframe context steps of an item: the command every keyframed edit ends in.

#include "session/EffectsController.h"

#include "editor/CommandStack.h"
#include "editor/commands/KeyframeCommand.h"
#include "project/model/Keyframe.h"
#include "project/model/VideoSlice.h"
#include "project/project/Project.h"
#include "session/EditorSession.h"

#include <spdlog/spdlog.h>

#include <memory>

namespace kx {

namespace {

// True when the keyframes were added, removed, moved or re-eased, which the timeline draws.
bool keyframeTopologyDiffers(const KeyframeContext& a, const KeyframeContext& b)
{
    if (a.keyframeArray.size() != b.keyframeArray.size())
        return true;
    for (std::size_t i = 0; i < a.keyframeArray.size(); ++i) {
        const Keyframe& x = a.keyframeArray[i];
        const Keyframe& y = b.keyframeArray[i];
        if (x.timeOffsetUs != y.timeOffsetUs || x.interpolateType != y.interpolateType
            || x.curvePoints != y.curvePoints)
            return true;
    }
    return false;
}

} // namespace

bool EffectsController::pushKeyframeCommand(const std::string& uuid, const KeyframeContext& before,
    const KeyframeContext& after, const char* description, bool mergeable, std::uint64_t mergeKey)
{
    if (!m_session->hasProject() || !m_session->project()->keyframeContextFor(uuid)) {
        spdlog::warn("pushKeyframeCommand: slice uuid '{}' not found", uuid);
        return false;
    }
    const bool topology = keyframeTopologyDiffers(before, after);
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
        notifySliceRow(id, 0);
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

} // namespace kx
