// Selection, trim target, mask panel and hover preview of the session.

#include "session/EditorSession.h"

#include "project/project/Project.h"
#include "session/LaneLayout.h"
#include "session/PlaybackController.h"
#include "session/TimelineDragController.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace kx {

namespace {

struct RowItem {
    std::string uuid;
    std::int64_t start = 0;
    std::int64_t end = 0;
};

struct VisibleRow {
    EditorSession::ItemLocation::Kind kind;
    std::string trackUuid;
};

} // namespace

void EditorSession::setSelectedClipId(const QString& id)
{
    if (id == m_selectedClipId)
        return;
    m_selectedClipId = id;
    emit selectedClipIdChanged();
}

void EditorSession::setTrimClipId(const QString& id)
{
    if (!id.isEmpty() && id != m_selectedClipId)
        setSelectedClipId(id);
    if (id == m_trimClipId)
        return;
    m_trimClipId = id;
    emit trimClipIdChanged();
}

void EditorSession::selectClip(const QString& id, bool fromUser)
{
    setSelectedClipId(id);
    if (!fromUser)
        return;
    const bool visible = !id.isEmpty();
    if (visible != m_selectionFrameVisible) {
        m_selectionFrameVisible = visible;
        emit previewSelectionFrameVisibleChanged();
    }
    if (!m_trimClipId.isEmpty() && m_trimClipId != id) {
        m_trimClipId.clear();
        emit trimClipIdChanged();
    }
}

void EditorSession::setSelectedClipIdFromUserClick(const QString& id)
{
    selectClip(id, true);
    emit clipSelectedByUserClick();
}

void EditorSession::selectInsertedClip(const QString& uuid, std::int64_t startUs, std::int64_t durationUs)
{
    setTrimClipId(uuid);
    selectClip(uuid, true);
    emit clipSelectedByUserClick();
    const std::int64_t ph = playheadUs();
    if ((ph < startUs || ph >= startUs + durationUs) && m_playback)
        m_playback->seekMs(startUs / 1000);
}

void EditorSession::selectClipAndSeek(const QString& uuid, std::int64_t ms)
{
    selectClip(uuid, true);
    emit clipSelectedByUserClick();
    setTrimClipId(uuid);
    if (m_playback)
        m_playback->seekMs(ms);
}

void EditorSession::rebindSelectionUuid(const QString& oldUuid, const QString& newUuid)
{
    if (oldUuid.isEmpty())
        return;
    if (m_selectedClipId == oldUuid) {
        if (newUuid.isEmpty()) {
            selectClip({}, true);
            emit clipSelectedByUserClick();
        } else {
            setSelectedClipId(newUuid);
        }
    }
    if (m_trimClipId == oldUuid) {
        m_trimClipId = newUuid;
        emit trimClipIdChanged();
    }
}

void EditorSession::notifyPreviewClipSelected(const QString& uuid)
{
    emit previewClipSelected(uuid);
}

bool EditorSession::trimClipIsMusic() const
{
    return findMusicItem(m_trimClipId.toStdString()) != nullptr;
}

bool EditorSession::trimClipIsText() const
{
    return findSubtitleItem(m_trimClipId.toStdString()) != nullptr;
}

bool EditorSession::previewOverrideIsOnTrimClip() const
{
    const std::int64_t o = m_previewOverrideUs.load();
    if (o == -1 || m_trimClipId.isEmpty() || !hasProject())
        return false;
    const std::string id = m_trimClipId.toStdString();
    if (const VideoSlice* s = findSlice(id))
        return s->startTimeUs <= o && o < s->startTimeUs + s->displayDurationUs;
    if (const SubtitleItem* t = findSubtitleItem(id))
        return t->startTimeUs <= o && o < t->endTimeUs;
    return false;
}

bool EditorSession::previewOverrideIsMotionSelfPreview() const
{
    std::lock_guard lock(m_previewMutex);
    return !m_soloUuid.empty();
}

QString EditorSession::movingSliceId() const
{
    return m_drag && m_drag->isMovingSlice() ? m_drag->movingSliceId() : QString();
}

QString EditorSession::movingSliceKind() const
{
    if (!m_drag || !m_drag->isMovingSlice())
        return {};
    switch (m_drag->movingSliceKind()) {
    case 0:
        return QStringLiteral("video");
    case 1:
        return QStringLiteral("photo");
    case 2:
        return QStringLiteral("music");
    case 3:
        return QStringLiteral("subtitle");
    default:
        return {};
    }
}

double EditorSession::movingSliceDxPx() const
{
    return m_drag && m_drag->isMovingSlice() ? m_drag->movingSliceDxPx() : 0.0;
}

int EditorSession::movingSliceSourceRow() const
{
    return m_drag && m_drag->isMovingSlice() ? m_drag->movingSliceSourceRow() : -1;
}

QString EditorSession::movingSliceTrackUuid() const
{
    return m_drag && m_drag->isMovingSlice() ? m_drag->movingSliceTrackUuid() : QString();
}

double EditorSession::absorbGuideMs() const
{
    const qint64 us = m_drag ? m_drag->absorbGuideUs() : -1;
    return us < 0 ? -1.0 : static_cast<double>(us) / 1000.0;
}

void EditorSession::setSuppressClipMoveAnim(bool suppress)
{
    if (suppress == m_suppressClipMoveAnim)
        return;
    m_suppressClipMoveAnim = suppress;
    emit suppressClipMoveAnimChanged();
}

void EditorSession::onEmptyAreaClicked()
{
    if (m_trimClipId.isEmpty())
        return;
    const QString old = m_trimClipId;
    m_trimClipId.clear();
    emit trimClipIdChanged();
    if (isMainTrackSlice(old))
        return;
    const QString target = mainTrackSliceUuidAtPlayhead();
    setSelectedClipId(target);
    const bool visible = !target.isEmpty();
    if (visible != m_selectionFrameVisible) {
        m_selectionFrameVisible = visible;
        emit previewSelectionFrameVisibleChanged();
    }
}

void EditorSession::clearSelectionFromChrome()
{
    const QString target = mainTrackSliceUuidAtPlayhead();
    if (m_trimClipId.isEmpty() && m_selectedClipId == target)
        return;
    spdlog::debug("clearSelectionFromChrome: dropping trim '{}', snapping selection '{}' -> '{}'",
        m_trimClipId.toStdString(), m_selectedClipId.toStdString(), target.toStdString());
    if (!m_trimClipId.isEmpty()) {
        m_trimClipId.clear();
        emit trimClipIdChanged();
    }
    setSelectedClipId(target);
    const bool visible = !target.isEmpty();
    if (visible != m_selectionFrameVisible) {
        m_selectionFrameVisible = visible;
        emit previewSelectionFrameVisibleChanged();
    }
}

namespace {

// The items of one row, sorted by start (the order of equal starts is not defined).
std::vector<RowItem> rowItems(PageState& page, EditorSession::ItemLocation::Kind kind, const std::string& trackUuid)
{
    std::vector<RowItem> items;
    using Kind = EditorSession::ItemLocation::Kind;
    if (kind == Kind::Slice) {
        for (const VideoTrack& t : page.videoTracks)
            if (t.uuid == trackUuid) {
                for (const VideoSlice& s : t.items)
                    items.push_back({ s.uuid, s.startTimeUs, s.startTimeUs + s.displayDurationUs });
                break;
            }
    } else if (kind == Kind::Music) {
        for (const AudioTrack& t : page.audioTracks)
            if (t.uuid == trackUuid) {
                for (const MusicItem& m : t.items)
                    items.push_back({ m.uuid, m.startTimeUs, m.startTimeUs + m.durationUs });
                break;
            }
    } else {
        for (const SubtitleTrack& t : page.subtitleTracks)
            if (t.uuid == trackUuid) {
                for (const SubtitleItem& s : t.items)
                    items.push_back({ s.uuid, s.startTimeUs, s.endTimeUs });
                break;
            }
    }
    std::sort(items.begin(), items.end(), [](const RowItem& a, const RowItem& b) { return a.start < b.start; });
    return items;
}

} // namespace

bool EditorSession::selectAdjacentSlice(const QString& fromUuid, int rowDelta, int trackDelta, bool musicTrackVisible,
    bool textTrackVisible, bool photoTrackVisible)
{
    if (!hasProject() || fromUuid.isEmpty())
        return false;
    const std::string from = fromUuid.toStdString();
    const auto entry = m_uuidIndex.find(from);
    if (entry == m_uuidIndex.end())
        return false;
    PageState& p = *page();

    std::vector<VisibleRow> rows;
    if (musicTrackVisible)
        for (const AudioTrack& t : p.audioTracks)
            rows.push_back({ ItemLocation::Music, t.uuid });
    if (textTrackVisible)
        for (const SubtitleTrack& t : p.subtitleTracks)
            rows.push_back({ ItemLocation::Subtitle, t.uuid });
    if (photoTrackVisible && p.videoTracks.size() >= 2)
        for (std::size_t i = p.videoTracks.size() - 1; i >= 1; --i)
            rows.push_back({ ItemLocation::Slice, p.videoTracks[i].uuid });
    if (!p.videoTracks.empty())
        rows.push_back({ ItemLocation::Slice, p.videoTracks.front().uuid });
    if (rows.empty())
        return false;

    int rowIndex = -1;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].kind == entry->second.kind && rows[i].trackUuid == entry->second.trackUuid) {
            rowIndex = static_cast<int>(i);
            break;
        }
    if (rowIndex < 0)
        return false;
    const std::vector<RowItem> own = rowItems(p, rows[rowIndex].kind, rows[rowIndex].trackUuid);
    const auto self = std::find_if(own.begin(), own.end(), [&](const RowItem& r) { return r.uuid == from; });
    if (self == own.end())
        return false;

    std::optional<RowItem> target;
    if (rowDelta != 0) {
        const long idx = static_cast<long>(self - own.begin()) + rowDelta;
        if (idx >= 0 && idx < static_cast<long>(own.size()))
            target = own[static_cast<std::size_t>(idx)];
    } else {
        if (trackDelta == 0)
            return false;
        const std::int64_t ph = playheadUs();
        for (int r = rowIndex + trackDelta; r >= 0 && r < static_cast<int>(rows.size()) && !target; r += trackDelta) {
            for (const RowItem& item : rowItems(p, rows[r].kind, rows[r].trackUuid))
                if (item.start <= ph && ph < item.end) {
                    target = item;
                    break;
                }
        }
    }
    if (!target)
        return false;
    const QString targetId = QString::fromStdString(target->uuid);
    if (m_trimClipId == fromUuid) {
        setSelectedClipId(targetId);
        setTrimClipId(targetId);
    } else {
        setSelectedClipId(targetId);
    }
    if (rowDelta != 0 && m_playback)
        m_playback->seekMs((target->start + 999) / 1000);
    return true;
}

bool EditorSession::selectTrackEdgeSlice(const QString& fromUuid, bool toEnd)
{
    if (!hasProject() || fromUuid.isEmpty())
        return false;
    const auto entry = m_uuidIndex.find(fromUuid.toStdString());
    if (entry == m_uuidIndex.end())
        return false;
    const std::vector<RowItem> items = rowItems(*page(), entry->second.kind, entry->second.trackUuid);
    if (items.empty())
        return false;
    const QString edge = QString::fromStdString(toEnd ? items.back().uuid : items.front().uuid);
    if (edge == fromUuid)
        return false;
    if (m_trimClipId == fromUuid)
        setTrimClipId(edge);
    else
        setSelectedClipId(edge);
    return true;
}

bool EditorSession::sliceOnPipTrack(const QString& sliceUuid) const
{
    thread_local QString lastLogged;
    if (sliceUuid != lastLogged) {
        lastLogged = sliceUuid;
        spdlog::debug("[QML-SEL] sliceOnPipTrack sid='{}'", sliceUuid.left(8).toStdString());
    }
    if (!hasProject() || sliceUuid.isEmpty())
        return false;
    const auto track = findTrackOfSlice(sliceUuid.toStdString());
    return track && !page()->videoTracks.empty() && *track != page()->videoTracks.front().uuid;
}

QString EditorSession::playingVideoSliceUuid() const
{
    thread_local std::int64_t lastBucket = -1;
    const std::int64_t ph = playheadUs();
    if (ph / 100000 != lastBucket) {
        lastBucket = ph / 100000;
        spdlog::debug("[QML-SEL] playingVideoSliceUuid playheadUs={}", ph);
    }
    const VideoSlice* s = videoSliceAtUs(ph);
    return s ? QString::fromStdString(s->uuid) : QString();
}

QString EditorSession::videoClipAtPlayhead() const
{
    if (!hasProject())
        return {};
    const CompositionFrame frame = const_cast<EditorSession*>(this)->composeFrameAtUs(playheadUs());
    for (const CompositionLayer& l : frame.layers)
        if (l.kind == layer_kind::Video)
            return QString::fromStdString(l.uuid);
    return {};
}

QStringList EditorSession::mainTrackVideoSliceUuids() const
{
    QStringList out;
    for (const VideoSlice& s : mainTrackSlices())
        out << QString::fromStdString(s.uuid);
    return out;
}

QStringList EditorSession::stackedPipVideoSliceUuids() const
{
    QStringList out;
    if (!hasProject() || page()->videoTracks.size() < 2)
        return out;
    for (std::size_t t = 1; t < page()->videoTracks.size(); ++t) {
        const auto& slices = page()->videoTracks[t].items;
        std::vector<LaneItem> items;
        items.reserve(slices.size());
        for (std::size_t i = 0; i < slices.size(); ++i) {
            const VideoSlice& s = slices[i];
            items.push_back({ s.startTimeUs, s.startTimeUs + s.displayDurationUs, s.lanePinned, s.laneIndex, s.uuid,
                static_cast<int>(i) });
        }
        const LaneLayout layout = computeLaneLayout(items);
        std::vector<std::size_t> order;
        for (std::size_t i = 0; i < slices.size(); ++i) {
            const std::int32_t type = slices[i].mediaInfo.type;
            if (type != media_type::Blank && type != media_type::Magnifier && type != media_type::Mosaic)
                order.push_back(i);
        }
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            if (layout.lanes[a] != layout.lanes[b])
                return layout.lanes[a] < layout.lanes[b];
            if (slices[a].startTimeUs != slices[b].startTimeUs)
                return slices[a].startTimeUs < slices[b].startTimeUs;
            return a < b;
        });
        for (std::size_t i : order)
            out << QString::fromStdString(slices[i].uuid);
    }
    return out;
}

void EditorSession::setMaskPanelActive(bool active, const QString& targetUuid)
{
    const QString target = active ? targetUuid : QString();
    spdlog::trace("[MASKPLAY] setMaskPanelActive active={} targetUuid='{}' (was active={} uuid='{}') sliceStartMs={} "
                  "sliceEndMs={} projectDurationMs={}",
        active, target.toStdString(), m_maskPanelActive, m_maskPanelTarget.toStdString(),
        target.isEmpty() ? -1 : sliceStartMsByUuid(target), target.isEmpty() ? -1 : sliceEndMsByUuid(target),
        durationMs());
    if (active == m_maskPanelActive && target == m_maskPanelTarget)
        return;
    m_maskPanelActive = active;
    m_maskPanelTarget = target;
    emit maskPanelActiveChanged();
}

void EditorSession::startMediaHoverPreview(const QString& path, int assetType, qint64 atUs)
{
    if (path.isEmpty())
        return;
    if (m_hoverActive && path == m_hoverPath && assetType == m_hoverType && atUs == m_hoverUs)
        return;
    m_hoverPath = path;
    m_hoverType = assetType;
    m_hoverUs = atUs;
    m_hoverActive = true;
    emit mediaHoverPreviewChanged();
}

void EditorSession::clearMediaHoverPreview()
{
    if (!m_hoverActive)
        return;
    m_hoverActive = false;
    m_hoverPath.clear();
    emit mediaHoverPreviewChanged();
}

} // namespace kx
