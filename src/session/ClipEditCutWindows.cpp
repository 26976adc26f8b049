// Cutting time windows out of slices and music items (filler and pause removal) and closing the
// gaps between the surviving pieces. Every step is an ordinary undoable command; the caller wraps
// a run in its macro.
#include "session/ClipEditController.h"

#include "editor/CommandStack.h"
#include "editor/LambdaCommand.h"
#include "project/project/Project.h"
#include "session/CutWindows.h"
#include "session/EditorSession.h"

#include <QPointer>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>
#include <string_view>
#include <unordered_map>

namespace kx {
namespace {

std::string sliceUuidAtRow(const PageState& page, const std::string& trackUuid, int row)
{
    for (const VideoTrack& t : page.videoTracks)
        if (t.uuid == trackUuid)
            return row >= 0 && static_cast<std::size_t>(row) < t.items.size()
                ? t.items[static_cast<std::size_t>(row)].uuid
                : std::string();
    return {};
}

int sliceRow(const PageState& page, const std::string& trackUuid, const std::string& uuid)
{
    for (const VideoTrack& t : page.videoTracks)
        if (t.uuid == trackUuid)
            for (std::size_t i = 0; i < t.items.size(); ++i)
                if (t.items[i].uuid == uuid)
                    return static_cast<int>(i);
    return -1;
}

template <typename Tracks> bool setStarts(Tracks& tracks, const std::vector<PieceMove>& moves, bool toTarget)
{
    // Every item of that uuid gets the start, as a walk per move would, in one pass over the page.
    std::unordered_map<std::string_view, std::vector<std::int64_t*>> starts;
    for (auto& t : tracks)
        for (auto& item : t.items)
            starts[item.uuid].push_back(&item.startTimeUs);
    for (const PieceMove& m : moves) {
        const auto it = starts.find(m.uuid);
        if (it == starts.end())
            return false;
        for (std::int64_t* start : it->second)
            *start = toTarget ? m.toUs : m.fromUs;
    }
    return true;
}

// Applies the moves' starts (`to` or `from`); false when a piece or its kind of track is missing
// (the moves before it stay applied).
bool applyMoves(
    EditorSession* session, const std::vector<PieceMove>& moves, bool audio, bool toTarget, const QString& pageId)
{
    if (!session || !session->hasProject())
        return false;
    Project& project = *session->project();
    PageState& page = project.currentState();
    const bool applied
        = audio ? setStarts(page.audioTracks, moves, toTarget) : setStarts(page.videoTracks, moves, toTarget);
    if (!applied)
        return false;
    project.markModified();
    project.recalculateDuration();
    session->rebuildCompositionSnapshot();
    session->notifyAllClipsChanged(pageId);
    if (audio)
        emit session->audioTracksChanged();
    else
        emit session->videoTracksChanged();
    emit session->projectDurationMsChanged();
    emit session->durationMsChanged();
    return true;
}

} // namespace

bool ClipEditController::cutSliceWindows(
    const std::string& uuidArg, const std::vector<CutWindow>& windows, std::vector<std::string>* survivors)
{
    const std::string uuid = uuidArg;
    const auto track = m_session->hasProject() ? m_session->findTrackOfSlice(uuid) : std::nullopt;
    if (!track) {
        spdlog::error("cutSliceWindows: slice '{}' not found", uuid);
        return false;
    }
    std::string current = uuid;
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if (current.empty()) {
            spdlog::error("cutSliceWindows: window [{}us, {}us) left of the slice", it->startUs, it->endUs);
            return false;
        }
        if (!cutOneSliceWindow(*track, *it, current, survivors))
            return false;
    }
    if (survivors) {
        if (!current.empty())
            survivors->push_back(current);
        std::reverse(survivors->begin(), survivors->end());
    }
    spdlog::info("cutSliceWindows: removed {} window(s) from '{}'", windows.size(), uuid);
    return true;
}

bool ClipEditController::cutOneSliceWindow(
    const std::string& trackUuid, const CutWindow& window, std::string& current, std::vector<std::string>* survivors)
{
    const VideoSlice* piece = m_session->findSlice(current);
    if (!piece) {
        spdlog::error("cutSliceWindows: piece '{}' vanished", current);
        return false;
    }
    const std::int64_t start = piece->startTimeUs;
    const std::int64_t end = piece->startTimeUs + piece->displayDurationUs;
    const int row = sliceRow(m_session->project()->currentState(), trackUuid, current);

    if (window.endUs < end) {
        if (!splitSliceAndVerify(current, window.endUs)) {
            spdlog::error("cutSliceWindows: split of '{}' at {}us failed", current, window.endUs);
            return false;
        }
        const PageState& page = m_session->project()->currentState();
        current = sliceUuidAtRow(page, trackUuid, row);
        if (survivors)
            survivors->push_back(sliceUuidAtRow(page, trackUuid, row + 1));
    }
    std::string victim = current;
    current.clear();
    if (start < window.startUs && !victim.empty()) {
        if (!splitSliceAndVerify(victim, window.startUs)) {
            spdlog::error("cutSliceWindows: split of '{}' at {}us failed", victim, window.startUs);
            return false;
        }
        const PageState& page = m_session->project()->currentState();
        current = sliceUuidAtRow(page, trackUuid, row);
        victim = sliceUuidAtRow(page, trackUuid, row + 1);
    }
    if (!victim.empty()) {
        cuttingWindows = true;
        removeClip(QString::fromStdString(victim));
        cuttingWindows = false;
    }
    if (victim.empty() || m_session->findSlice(victim)) {
        spdlog::error("cutSliceWindows: delete of piece '{}' refused", victim);
        return false;
    }
    return true;
}

bool ClipEditController::cutMusicWindows(
    const std::string& uuidArg, const std::vector<CutWindow>& windows, std::vector<std::string>* survivors)
{
    const std::string uuid = uuidArg;
    if (!m_session->hasProject() || !m_session->findMusicItem(uuid)) {
        spdlog::error("cutMusicWindows: item '{}' not found", uuid);
        return false;
    }
    std::string current = uuid;
    std::vector<std::string> local;
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        const MusicItem* piece = current.empty() ? nullptr : m_session->findMusicItem(current);
        if (!piece) {
            spdlog::error("cutMusicWindows: window [{}us, {}us) left of the item", it->startUs, it->endUs);
            return false;
        }
        const std::int64_t start = piece->startTimeUs;
        const std::int64_t end = piece->startTimeUs + piece->sliceDurationUs;
        if (it->endUs < end) {
            std::string left;
            std::string right;
            if (!splitMusicItemAt(current, it->endUs, &left, &right))
                return false;
            local.push_back(right);
            current = left;
        }
        std::string victim = current;
        current.clear();
        if (start < it->startUs) {
            std::string left;
            std::string right;
            if (!splitMusicItemAt(victim, it->startUs, &left, &right))
                return false;
            current = left;
            victim = right;
        }
        removeMusicClip(victim);
        if (m_session->findMusicItem(victim)) {
            spdlog::error("cutMusicWindows: delete of piece '{}' refused", victim);
            return false;
        }
    }
    if (!current.empty())
        local.push_back(current);
    std::reverse(local.begin(), local.end());
    if (survivors)
        *survivors = std::move(local);
    spdlog::info("cutMusicWindows: removed {} window(s) from '{}'", windows.size(), uuid);
    return true;
}

bool ClipEditController::collapsePieces(const std::vector<std::string>& pieces, bool audio)
{
    if (!m_session->hasProject() || pieces.size() < 2)
        return true;
    m_session->rebuildUuidIndex();
    std::vector<CollapsePiece> placed;
    placed.reserve(pieces.size());
    for (const std::string& uuid : pieces) {
        if (audio) {
            const MusicItem* m = m_session->findMusicItem(uuid);
            if (!m) {
                spdlog::error("collapsePieces: audio piece '{}' not found", uuid);
                return false;
            }
            placed.push_back(CollapsePiece { uuid, m->startTimeUs, m->sliceDurationUs });
        } else {
            const VideoSlice* s = m_session->findSlice(uuid);
            if (!s) {
                spdlog::error("collapsePieces: video piece '{}' not found", uuid);
                return false;
            }
            placed.push_back(CollapsePiece { uuid, s->startTimeUs, s->displayDurationUs });
        }
    }
    std::vector<PieceMove> moves = planCollapseMoves(placed);
    if (moves.empty())
        return true;
    QPointer<EditorSession> guard(m_session);
    const QString pageId = m_session->currentPageId();
    const std::size_t count = moves.size();
    auto apply = [guard, moves, audio, pageId]() { return applyMoves(guard.data(), moves, audio, true, pageId); };
    auto revert = [guard, moves, audio, pageId]() { applyMoves(guard.data(), moves, audio, false, pageId); };
    m_session->commandStack()->push(std::make_unique<LambdaCommand>("AI Cut: close gaps", apply, revert));
    spdlog::info("collapsePieces: moved {} piece(s) ({})", count, audio ? "audio" : "video");
    return true;
}

} // namespace kx
