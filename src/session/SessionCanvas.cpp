#include "session/SessionCanvas.h"

#include "editor/CommandStack.h"
#include "editor/LambdaCommand.h"
#include "editor/commands/ClipLockCanvasCommands.h"
#include "project/project/Project.h"
#include "render/geometry/LayerGeometry.h"
#include "session/EditorSession.h"
#include "render/geometry/SliceLayerTransform.h"

#include <QPointer>

#include <spdlog/spdlog.h>

#include <memory>
#include <string>
#include <vector>

namespace kx {

namespace {

Project* openProject(const EditorSession& session)
{
    Project* p = session.project();
    return p && p->isOpen() ? p : nullptr;
}


SliceTransform fitTransform(double rotationDeg)
{
    SliceTransform t;
    t.rotationDeg = rotationDeg;
    t.pipBaseRectVersion = 2;
    return t;
}

bool overflowsCanvas(const VideoSlice& s, int width, int height)
{
    const LayerRect canvas { 0, 0, width, height };
    const int mw = s.mediaInfo.imageWidth;
    const int mh = s.mediaInfo.imageHeight;
    const LayerRect base = s.transform.pipBaseRectVersion < 2 || mw <= 0 || mh <= 0
        ? canvas
        : computePipCanvasRect(canvas, mw, mh, s.scaleMode);
    const LayerRect r = layerTransformToCanvasQuad(canvas, base, toLayerTransform(s.transform));
    return r.x < 0 || r.y < 0 || r.x + r.w > width || r.y + r.h > height;
}

struct KeptPlacement {
    std::string uuid;
    SliceTransform transform;
    std::int32_t scaleMode = 0;
};

// Applies a placement to a slice found by uuid and announces it; false when it is gone.
bool applyPlacement(EditorSession& session, const std::string& uuid, const SliceTransform& t, std::int32_t scaleMode)
{
    Project* project = openProject(session);
    if (!project)
        return false;
    int row = -1;
    VideoTrack* track = EditorSession::findVideoSliceTrack(project->currentState(), uuid, {}, &row);
    if (!track || row < 0)
        return false;
    VideoSlice& s = track->items[static_cast<std::size_t>(row)];
    s.transform = t;
    s.scaleMode = scaleMode;
    project->markModified();
    emit session.clipChanged(session.currentPageId(), row, 0, QString::fromStdString(track->uuid));
    return true;
}

} // namespace

QSize originalProjectCanvasSize(const EditorSession& session)
{
    const Project* project = openProject(session);
    if (!project)
        return QSize(-1, -1);
    const auto [w, h] = project->currentState().originalCanvasSize();
    if (w <= 0 || h <= 0)
        return QSize(1080, 1080);
    return QSize(w, h);
}

std::int32_t projectFrameType(const EditorSession& session)
{
    const Project* project = openProject(session);
    return project ? project->currentState().mFrameType : frame_type::Original;
}

bool setProjectCanvasSize(EditorSession& session, int width, int height, int frameType)
{
    Project* project = openProject(session);
    if (!project) {
        spdlog::warn("setProjectCanvasSize: no project");
        return false;
    }
    if (width <= 0 || height <= 0) {
        spdlog::warn("setProjectCanvasSize: bad dimensions {}x{}", width, height);
        return false;
    }
    const PageState& page = project->currentState();
    const int oldW = page.renderRatioWidth > 0 ? page.renderRatioWidth : 1920;
    const int oldH = page.renderRatioHeight > 0 ? page.renderRatioHeight : 1080;
    const int oldType = page.mFrameType;
    if (width == oldW && height == oldH && (frameType < 0 || frameType == oldType))
        return true;

    CommandStack* stack = session.commandStack();
    stack->beginMacro("Set canvas size");
    QPointer<EditorSession> guard(&session);
    auto apply = [guard](std::int32_t w, std::int32_t h, std::int32_t type) {
        Project* p = guard ? openProject(*guard) : nullptr;
        if (!p)
            return false;
        const std::optional<std::int32_t> t = type >= 0 ? std::optional<std::int32_t>(type) : std::nullopt;
        if (!p->setCanvasSize(w, h, t))
            return false;
        emit guard->projectCanvasSizeChanged();
        return true;
    };
    stack->push(std::make_unique<SetCanvasSizeCommand>(oldW, oldH, oldType, width, height, frameType, apply));

    std::vector<KeptPlacement> kept;
    const PageState& now = project->currentState();
    for (std::size_t t = 1; t < now.videoTracks.size(); ++t)
        for (const VideoSlice& s : now.videoTracks[t].items)
            if (overflowsCanvas(s, width, height))
                kept.push_back({ s.uuid, s.transform, s.scaleMode });
    for (const KeptPlacement& k : kept) {
        const SliceTransform fit = fitTransform(k.transform.rotationDeg);
        stack->push(std::make_unique<LambdaCommand>(
            "Fit PiP to canvas", [guard, k, fit] { return guard && applyPlacement(*guard, k.uuid, fit, 1000); },
            [guard, k] {
                if (guard)
                    applyPlacement(*guard, k.uuid, k.transform, k.scaleMode);
            }));
        spdlog::info("setProjectCanvasSize: PiP slice {} overflows {}x{} -> reset to Fit v2", k.uuid, width, height);
    }
    stack->endMacro();
    if (!session.isInMacro())
        emit session.undoStateChanged();
    spdlog::info("setProjectCanvasSize: {}x{} -> {}x{} (fit {} PiP clips)", oldW, oldH, width, height, kept.size());
    return true;
}

void syncCanvasToFirstMainClip(EditorSession& session)
{
    Project* project = openProject(session);
    if (!project)
        return;
    if (project->currentState().mFrameType != frame_type::Original)
        return;
    auto [w, h] = project->currentState().originalCanvasSize();
    if (w <= 0 || h <= 0) {
        w = 1080;
        h = 1080;
    }
    if (std::min(w, h) < 540) {
        if (w > h) {
            w = (w * 540 + h / 2) / h;
            h = 540;
        } else {
            h = (h * 540 + w / 2) / w;
            w = 540;
        }
    }
    w = (w + 1) & ~1;
    h = (h + 1) & ~1;
    if (project->setCanvasSize(w, h, frame_type::Original))
        emit session.projectCanvasSizeChanged();
}

} // namespace kx
