// Caption merge with the nearest caption of the same group, and the sentence split at a text cursor.
#include "session/ClipEditController.h"

#include "editor/CommandStack.h"
#include "editor/LambdaCommand.h"
#include "editor/commands/TimelineStructureCommands.h"
#include "project/project/Project.h"
#include "session/CaptionText.h"
#include "session/EditorSession.h"

#include <QPointer>

#include <spdlog/spdlog.h>

#include <cmath>
#include <memory>

namespace kx {
namespace {

// Whether two captions belong to one caption group (speech, recognised captions of one clip, one
// imported SRT file) of the same language layer. Typed-in texts belong to none.
bool sameCaptionGroup(const SubtitleItem& item, const SubtitleItem& other)
{
    if (item.languageSource != other.languageSource)
        return false;
    if (item.ttsInfo)
        return other.ttsInfo.has_value() && other.localTaskID == item.localTaskID;
    if (other.ttsInfo)
        return false;
    if (item.autoCaptionGenerated && other.autoCaptionGenerated)
        return item.sourceUUID == other.sourceUUID;
    return item.srtImported && other.srtImported && item.srtImportId == other.srtImportId;
}

int rowIn(const SubtitleTrack& track, const std::string& uuid)
{
    for (std::size_t i = 0; i < track.items.size(); ++i)
        if (track.items[i].uuid == uuid)
            return static_cast<int>(i);
    return -1;
}

const char* directionName(bool next)
{
    return next ? "next" : "previous";
}

} // namespace

ClipEditController::MergeNeighbor ClipEditController::resolveMergeNeighbor(const std::string& uuid, bool next) const
{
    MergeNeighbor result;
    if (!m_session->hasProject())
        return result;
    const auto& tracks = m_session->project()->currentState().subtitleTracks;
    for (std::size_t ti = 0; ti < tracks.size() && result.trackIndex < 0; ++ti) {
        const int row = rowIn(tracks[ti], uuid);
        if (row >= 0) {
            result.trackIndex = static_cast<int>(ti);
            result.trackUuid = tracks[ti].uuid;
            result.itemIndex = row;
        }
    }
    if (result.trackIndex < 0)
        return result;
    const auto& items = tracks[static_cast<std::size_t>(result.trackIndex)].items;
    const SubtitleItem& item = items[static_cast<std::size_t>(result.itemIndex)];
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (static_cast<int>(i) == result.itemIndex)
            continue;
        const SubtitleItem& c = items[i];
        if (!sameCaptionGroup(item, c))
            continue;
        if (next ? c.startTimeUs < item.endTimeUs : c.startTimeUs > item.startTimeUs)
            continue;
        if (result.neighborIndex < 0) {
            result.neighborIndex = static_cast<int>(i);
            continue;
        }
        const std::int64_t best = items[static_cast<std::size_t>(result.neighborIndex)].startTimeUs;
        // Equal starts keep the lower row, which was found first.
        if (next ? c.startTimeUs < best : c.startTimeUs > best)
            result.neighborIndex = static_cast<int>(i);
    }
    return result;
}

bool ClipEditController::mergeSubtitleUp(const QString& uuid)
{
    return mergeAdjacentSubtitleItems(uuid.toStdString(), false);
}

bool ClipEditController::mergeSubtitleDown(const QString& uuid)
{
    return mergeAdjacentSubtitleItems(uuid.toStdString(), true);
}

bool ClipEditController::canMergeSubtitleUp(const QString& uuid) const
{
    return resolveMergeNeighbor(uuid.toStdString(), false).neighborIndex >= 0;
}

bool ClipEditController::canMergeSubtitleDown(const QString& uuid) const
{
    return resolveMergeNeighbor(uuid.toStdString(), true).neighborIndex >= 0;
}

bool ClipEditController::mergeAdjacentSubtitleItems(const std::string& uuidArg, bool next)
{
    const std::string uuid = uuidArg;
    if (!m_session->hasProject()) {
        spdlog::warn("mergeAdjacentSubtitleItems: no project");
        return false;
    }
    const QString quuid = QString::fromStdString(uuid);
    if (isClipLocked(quuid) || isSubtitleTextLocked(quuid)) {
        spdlog::warn("mergeAdjacentSubtitleItems: '{}' is locked", uuid);
        return false;
    }
    const MergeNeighbor n = resolveMergeNeighbor(uuid, next);
    if (n.trackIndex < 0) {
        spdlog::warn("mergeAdjacentSubtitleItems: uuid '{}' not found", uuid);
        return false;
    }
    if (n.neighborIndex < 0) {
        spdlog::info("mergeAdjacentSubtitleItems: no {} neighbor for '{}'", directionName(next), uuid);
        emit m_session->subtitleMergeRefused();
        return false;
    }
    const auto& items
        = m_session->project()->currentState().subtitleTracks[static_cast<std::size_t>(n.trackIndex)].items;
    const SubtitleItem item = items[static_cast<std::size_t>(n.itemIndex)];
    const SubtitleItem neighbor = items[static_cast<std::size_t>(n.neighborIndex)];
    const QString qneighbor = QString::fromStdString(neighbor.uuid);
    if (isClipLocked(qneighbor) || isSubtitleTextLocked(qneighbor)) {
        spdlog::warn("mergeAdjacentSubtitleItems: neighbor '{}' is locked", neighbor.uuid);
        emit m_session->subtitleMergeRefused();
        return false;
    }
    const SubtitleItem& earlier = next ? item : neighbor;
    const SubtitleItem& later = next ? neighbor : item;
    const std::int64_t mergedStart = earlier.startTimeUs;
    const std::int64_t mergedEnd = later.endTimeUs;
    const std::string mergedText = joinCaptionText(earlier.content, later.content);
    std::vector<WordTiming> mergedWords = earlier.wordTimings;
    mergedWords.insert(mergedWords.end(), later.wordTimings.begin(), later.wordTimings.end());

    QPointer<EditorSession> guard(m_session);
    const QString pageId = m_session->currentPageId();
    const std::string trackUuid = n.trackUuid;
    const std::string neighborUuid = neighbor.uuid;
    const int itemRow = n.itemIndex;

    auto setRange = [guard, pageId, trackUuid, neighborUuid](std::int64_t start, std::int64_t end,
                        const std::string& text, const std::vector<WordTiming>& words) {
        if (!guard || !guard->hasProject())
            return false;
        Project& project = *guard->project();
        project.trimSubtitleItem(neighborUuid, start, end);
        project.setSubtitleContent(neighborUuid, text);
        project.setSubtitleWords(neighborUuid, words);
        guard->rebuildCompositionSnapshot();
        int row = -1;
        for (const SubtitleTrack& t : project.currentState().subtitleTracks)
            if (t.uuid == trackUuid)
                row = rowIn(t, neighborUuid);
        emit guard->subtitleChanged(pageId, row, QString::fromStdString(trackUuid));
        return true;
    };
    auto extend = [setRange, mergedStart, mergedEnd, mergedText, mergedWords]() {
        return setRange(mergedStart, mergedEnd, mergedText, mergedWords);
    };
    auto unextend = [setRange, neighbor]() {
        setRange(neighbor.startTimeUs, neighbor.endTimeUs, neighbor.content, neighbor.wordTimings);
    };
    auto removeItem = [guard, pageId, trackUuid, uuid, itemRow, neighborUuid]() {
        if (!guard || !guard->hasProject())
            return false;
        guard->project()->removeSubtitleItem(uuid);
        guard->rebuildCompositionSnapshot();
        guard->rebuildUuidIndex();
        emit guard->subtitleRemoved(pageId, itemRow, QString::fromStdString(trackUuid));
        emit guard->subtitlesChanged();
        guard->rebindSelectionUuid(QString::fromStdString(uuid), QString::fromStdString(neighborUuid));
        return true;
    };
    auto restoreItem = [guard, pageId, trackUuid, item, itemRow, neighborUuid]() {
        if (!guard || !guard->hasProject())
            return false;
        if (!guard->project()->restoreSubtitleItemAt(trackUuid, item, itemRow))
            return false;
        guard->rebuildUuidIndex();
        guard->rebuildCompositionSnapshot();
        emit guard->subtitleInserted(pageId, itemRow, QString::fromStdString(trackUuid));
        emit guard->subtitlesChanged();
        const QString survivor = QString::fromStdString(neighborUuid);
        const QString restored = QString::fromStdString(item.uuid);
        if (guard->selectedClipId() == survivor)
            guard->setSelectedClipId(restored);
        if (guard->trimClipId() == survivor)
            guard->setTrimClipId(restored);
        return true;
    };

    m_session->beginMacro(QStringLiteral("Merge Captions"));
    m_session->commandStack()->push(std::make_unique<LambdaCommand>("Merge Captions: extend", extend, unextend));
    m_session->commandStack()->push(std::make_unique<DeleteClipCommand>(uuid, removeItem, restoreItem));
    m_session->endMacro();
    lastMergedUuid = neighborUuid;
    spdlog::info(
        "mergeAdjacentSubtitleItems: merged '{}' into '{}' direction={}", uuid, neighborUuid, directionName(next));
    return true;
}

bool ClipEditController::splitSubtitleSentence(const QString& uuidQ, int cursorPos, int textLength)
{
    if (textLength < 1 || cursorPos < 1 || cursorPos >= textLength)
        return false;
    if (!m_session->hasProject()) {
        spdlog::warn("splitSubtitleSentence: no project");
        return false;
    }
    const std::string uuid = uuidQ.toStdString();
    if (isClipLocked(uuidQ) || isSubtitleTextLocked(uuidQ)) {
        spdlog::warn("splitSubtitleSentence: '{}' is locked", uuid);
        return false;
    }
    const SubtitleItem* item = m_session->findSubtitleItem(uuid);
    if (!item) {
        spdlog::warn("splitSubtitleSentence: uuid '{}' not found", uuid);
        return false;
    }
    const std::int64_t start = item->startTimeUs;
    const std::int64_t end = item->endTimeUs;
    std::int64_t t = start
        + static_cast<std::int64_t>(std::trunc(
            static_cast<double>(cursorPos) / static_cast<double>(textLength) * static_cast<double>(end - start)));
    if (t > end - 1)
        t = end - 1;
    else if (t < start + 1)
        t = start + 1;
    // The cursor counts UTF-16 code units of the text; the model stores UTF-8. A cursor inside a
    // code point (a surrogate pair) moves to its start.
    const std::string content = item->content;
    const std::size_t cut = utf8OffsetOfUtf16Cursor(content, static_cast<std::size_t>(cursorPos));
    return splitSubtitleItemAt(uuid, t, content.substr(0, cut), content.substr(cut));
}

} // namespace kx
