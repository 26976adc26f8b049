#include "ui/timeline/models/VideoTrackListModel.h"

#include "project/project/Project.h"
#include "session/EditorSession.h"
#include "session/SubLanePacking.h"

#include <algorithm>

namespace kx {

VideoTrackListModel::VideoTrackListModel(EditorSession* session, QString trackUuid, std::int32_t kind, QObject* parent)
    : QAbstractListModel(parent)
    , m_session(session)
    , m_trackUuid(std::move(trackUuid))
    , m_trackUuidUtf8(m_trackUuid.toStdString())
    , m_kind(kind)
{
}

VideoTrackListModel::~VideoTrackListModel() = default;

bool VideoTrackListModel::matchesTrack(const QString& trackUuid) const
{
    if (!m_trackUuid.isEmpty())
        return trackUuid == m_trackUuid;
    if (trackUuid.isEmpty() || !m_session)
        return true;
    const std::vector<VideoTrack*> tracks = m_session->videoTracks();
    return tracks.empty() || QString::fromStdString(tracks.front()->uuid) == trackUuid;
}

VideoTrack* VideoTrackListModel::track() const
{
    if (!m_session || !m_session->hasProject())
        return nullptr;
    std::vector<VideoTrack>& tracks = m_session->project()->currentState().videoTracks;
    if (tracks.empty())
        return nullptr;
    if (m_trackUuidUtf8.empty())
        return &tracks.front();
    for (VideoTrack& t : tracks)
        if (t.uuid == m_trackUuidUtf8)
            return &t;
    return nullptr;
}

bool VideoTrackListModel::isMainTrack(const VideoTrack* t) const
{
    const std::vector<VideoTrack*> tracks = m_session ? m_session->videoTracks() : std::vector<VideoTrack*>();
    return t && !tracks.empty() && tracks.front() == t;
}

const std::vector<VideoSlice*>& VideoTrackListModel::liveRows() const
{
    const VideoTrack* t = track();
    const VideoSlice* data = t ? t->items.data() : nullptr;
    const std::size_t size = t ? t->items.size() : 0;
    if (m_rowsStale || t != m_cachedTrack || data != m_cachedData || size != m_cachedSize) {
        m_rows.clear();
        if (t) {
            for (const VideoSlice& s : t->items) {
                const std::int32_t type = s.mediaInfo.type;
                const bool widened = m_kind == media_type::Video
                    && (type == media_type::Blank || type == media_type::Magnifier || type == media_type::Mosaic);
                if (type == m_kind || widened)
                    m_rows.push_back(const_cast<VideoSlice*>(&s));
            }
        }
        m_cachedTrack = t;
        m_cachedData = data;
        m_cachedSize = size;
        m_rowsStale = false;
    }
    return m_rows;
}

void VideoTrackListModel::rebuildLaneLayout()
{
    m_subLaneByUuid.clear();
    m_concurrentByUuid.clear();
    m_subLaneCount = 1;
    m_layoutStale = false;
    const VideoTrack* t = track();
    if (!t || t->items.empty() || isMainTrack(t))
        return;
    std::vector<SubLaneItem> items;
    items.reserve(t->items.size());
    for (std::size_t i = 0; i < t->items.size(); ++i) {
        const VideoSlice& s = t->items[i];
        items.push_back({ s.startTimeUs, s.startTimeUs + s.displayDurationUs, s.lanePinned, s.laneIndex, s.uuid,
            static_cast<std::int32_t>(i) });
    }
    const SubLaneLayout layout = packSubLanes(items);
    m_subLaneByUuid.reserve(items.size());
    m_concurrentByUuid.reserve(items.size());
    m_subLaneCount = layout.laneCount;
    for (std::size_t i = 0; i < items.size(); ++i) {
        m_subLaneByUuid[items[i].uuid] = layout.lanes[i];
        m_concurrentByUuid[items[i].uuid] = layout.concurrent[i];
        if (items[i].pinned)
            m_subLaneCount = std::max(m_subLaneCount, items[i].pinnedLane + 1);
    }
}

int VideoTrackListModel::subLaneCount()
{
    if (m_layoutStale)
        rebuildLaneLayout();
    return m_subLaneCount;
}

int VideoTrackListModel::subLaneOf(const VideoSlice& slice)
{
    if (slice.lanePinned)
        return slice.laneIndex;
    if (m_layoutStale)
        rebuildLaneLayout();
    const auto it = m_subLaneByUuid.find(slice.uuid);
    return it == m_subLaneByUuid.end() ? 0 : it->second;
}

int VideoTrackListModel::concurrentOf(const VideoSlice& slice)
{
    if (m_layoutStale)
        rebuildLaneLayout();
    const auto it = m_concurrentByUuid.find(slice.uuid);
    return it == m_concurrentByUuid.end() ? 1 : it->second;
}

void VideoTrackListModel::refreshLanes()
{
    const int before = m_subLaneCount;
    m_layoutStale = true;
    rebuildLaneLayout();
    if (m_subLaneCount != before)
        emit subLaneCountChanged();
}

bool VideoTrackListModel::isSelected(const VideoSlice& slice) const
{
    return m_session && m_session->selectedClipId().toUtf8() == QByteArray::fromStdString(slice.uuid);
}

bool VideoTrackListModel::isTrimTarget(const VideoSlice& slice) const
{
    return m_session && m_session->trimClipId().toUtf8() == QByteArray::fromStdString(slice.uuid);
}

void VideoTrackListModel::refreshAllRows(const QList<int>& roles)
{
    const int n = rowCount(QModelIndex());
    if (n > 0)
        emit dataChanged(index(0), index(n - 1), roles);
}

void VideoTrackListModel::onSelectionChanged()
{
    refreshAllRows({ SelectedRoleNumber });
}

void VideoTrackListModel::onTrimChanged()
{
    refreshAllRows({ TrimRoleNumber });
}

} // namespace kx
