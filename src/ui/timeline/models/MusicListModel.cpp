#include "ui/timeline/models/MusicListModel.h"

#include "core/audio/beats/BeatStore.h"
#include "project/storage/BeatRanges.h"
#include "session/EditorSession.h"
#include "session/SubLanePacking.h"

#include <spdlog/spdlog.h>

namespace kx {

MusicListModel::MusicListModel(EditorSession* session, const QString& trackUuid, QObject* parent)
    : QAbstractListModel(parent)
    , m_session(session)
    , m_trackUuid(trackUuid)
{
    if (!session)
        return;
    m_announcedRows = static_cast<int>(liveRows().size());
    connect(session, &EditorSession::musicInserted, this, &MusicListModel::onMusicInserted);
    connect(session, &EditorSession::musicRemoved, this, &MusicListModel::onMusicRemoved);
    connect(session, &EditorSession::musicChanged, this, &MusicListModel::onMusicChanged);
    connect(session, &EditorSession::selectedClipIdChanged, this, &MusicListModel::onSelectionChanged);
    if (BeatStore* beats = session->beatStore())
        connect(beats, &BeatStore::beatsChanged, this, &MusicListModel::onBeatsChanged);
    connect(session, &EditorSession::projectChanged, this, &MusicListModel::resetAll);
    connect(session, &EditorSession::audioTracksChanged, this, &MusicListModel::resetAll);
}

MusicListModel::~MusicListModel() = default;

bool MusicListModel::matchesTrack(const QString& trackUuid) const
{
    if (!m_trackUuid.isEmpty())
        return trackUuid == m_trackUuid;
    if (trackUuid.isEmpty() || !m_session)
        return true;
    const std::vector<AudioTrack*> tracks = m_session->audioTracks();
    return tracks.empty() || QString::fromStdString(tracks.front()->uuid) == trackUuid;
}

const std::vector<MusicItem*>& MusicListModel::liveRows() const
{
    const AudioTrack* track = nullptr;
    if (m_session) {
        const std::string uuid = m_trackUuid.toStdString();
        for (AudioTrack* t : m_session->audioTracks()) {
            if (uuid.empty() || t->uuid == uuid) {
                track = t;
                break;
            }
        }
    }
    const MusicItem* data = track ? track->items.data() : nullptr;
    const std::size_t size = track ? track->items.size() : 0;
    if (m_rowsStale || track != m_cachedTrack || data != m_cachedData || size != m_cachedSize) {
        m_rows.clear();
        if (track)
            for (const MusicItem& m : track->items)
                m_rows.push_back(const_cast<MusicItem*>(&m));
        m_cachedTrack = track;
        m_cachedData = data;
        m_cachedSize = size;
        m_rowsStale = false;
    }
    return m_rows;
}

int MusicListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_session)
        return 0;
    return m_announcedRows;
}

QVariant MusicListModel::beatsMs(const MusicItem& item) const
{
    QVariantList out;
    BeatStore* store = m_session ? m_session->beatStore() : nullptr;
    if (!store)
        return out;
    const std::vector<double>& beats = store->beatsFor(item.path).effectiveBeats();
    for (std::int64_t offsetUs : beats::beatsInWindowUs(beats, item.beginUs, item.sliceDurationUs))
        out.push_back(static_cast<double>(offsetUs) / 1000.0);
    return out;
}

QVariant MusicListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_session)
        return {};
    const std::vector<MusicItem*>& rows = liveRows();
    const int row = index.row();
    if (row < 0 || row >= static_cast<int>(rows.size()))
        return {};
    const MusicItem& m = *rows[static_cast<std::size_t>(row)];
    switch (role) {
    case IdRole:
        return QString::fromStdString(m.uuid);
    case StartMsRole:
        return static_cast<double>(m.startTimeUs) / 1000.0;
    case DurationMsRole:
        return static_cast<qint64>(m.sliceDurationUs / 1000);
    case AssetPathRole:
        return QString::fromStdString(m.path);
    case VolumeRole:
        return m.volume;
    case FadeInMsRole:
        return static_cast<qint64>(m.hasFadeIn ? m.fadeInDurationUs / 1000 : 0);
    case FadeOutMsRole:
        return static_cast<qint64>(m.hasFadeOut ? m.fadeOutDurationUs / 1000 : 0);
    case NameRole:
        return QString::fromStdString(m.name);
    case SelectedRole:
        return m_session->selectedClipId().toUtf8() == QByteArray::fromStdString(m.uuid);
    case MediaBeginUsRole:
        return static_cast<qint64>(m.beginUs);
    case MediaDurationUsRole:
        return static_cast<qint64>(m.sliceDurationUs);
    case LaneIndexRole:
        return m.laneIndex;
    case SubLaneIndexRole:
    case ConcurrentCountRole: {
        auto* self = const_cast<MusicListModel*>(this);
        if (self->m_layoutStale)
            self->rebuildLaneLayout();
        const auto& v = role == SubLaneIndexRole ? m_subLaneByRow : m_concurrentByRow;
        if (row < static_cast<int>(v.size()))
            return v[static_cast<std::size_t>(row)];
        return role == SubLaneIndexRole ? 0 : 1;
    }
    case AudioTypeRole:
        return m.mType;
    case BeatsMsRole:
        return beatsMs(m);
    default:
        return {};
    }
}

QHash<int, QByteArray> MusicListModel::roleNames() const
{
    return {
        { IdRole, "id" },
        { StartMsRole, "startMs" },
        { DurationMsRole, "durationMs" },
        { AssetPathRole, "assetPath" },
        { VolumeRole, "volume" },
        { FadeInMsRole, "fadeInMs" },
        { FadeOutMsRole, "fadeOutMs" },
        { NameRole, "name" },
        { SelectedRole, "selected" },
        { MediaBeginUsRole, "mediaBeginUs" },
        { MediaDurationUsRole, "mediaDurationUs" },
        { LaneIndexRole, "laneIndex" },
        { SubLaneIndexRole, "subLaneIndex" },
        { ConcurrentCountRole, "concurrentCount" },
        { AudioTypeRole, "audioType" },
        { BeatsMsRole, "beatsMs" },
    };
}

void MusicListModel::rebuildLaneLayout()
{
    m_subLaneByRow.clear();
    m_concurrentByRow.clear();
    m_subLaneCount = 1;
    m_layoutStale = false;
    const std::vector<MusicItem*>& rows = liveRows();
    if (!m_session || rows.empty())
        return;
    std::vector<SubLaneItem> items;
    items.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const MusicItem& m = *rows[i];
        items.push_back({ m.startTimeUs, m.startTimeUs + m.sliceDurationUs, m.lanePinned, m.laneIndex, m.uuid,
            static_cast<std::int32_t>(i) });
    }
    SubLaneLayout layout = packSubLanes(items);
    m_subLaneByRow = std::move(layout.lanes);
    m_concurrentByRow = std::move(layout.concurrent);
    m_subLaneCount = layout.laneCount;
}

int MusicListModel::subLaneCount()
{
    if (m_layoutStale)
        rebuildLaneLayout();
    return m_subLaneCount;
}

void MusicListModel::refreshLanes()
{
    const int before = m_subLaneCount;
    m_layoutStale = true;
    rebuildLaneLayout();
    if (m_subLaneCount != before)
        emit subLaneCountChanged();
}

void MusicListModel::onMusicInserted(const QString&, int row, const QString& trackUuid)
{
    m_rowsStale = true;
    if (!matchesTrack(trackUuid))
        return;
    refreshLanes();
    if (row < 0 || row > m_announcedRows) {
        resetAll();
        return;
    }
    beginInsertRows(QModelIndex(), row, row);
    ++m_announcedRows;
    endInsertRows();
    if (!announcedMatchesLive())
        return;
    const int n = rowCount();
    if (n > 0)
        emit dataChanged(index(0), index(n - 1), { SubLaneIndexRole, ConcurrentCountRole });
}

void MusicListModel::onMusicRemoved(const QString&, int row, const QString& trackUuid)
{
    m_rowsStale = true;
    if (!matchesTrack(trackUuid))
        return;
    refreshLanes();
    if (row < 0 || row >= m_announcedRows) {
        resetAll();
        return;
    }
    beginRemoveRows(QModelIndex(), row, row);
    --m_announcedRows;
    endRemoveRows();
    if (!announcedMatchesLive())
        return;
    const int n = rowCount();
    if (n > 0)
        emit dataChanged(index(0), index(n - 1), { SubLaneIndexRole, ConcurrentCountRole });
}

void MusicListModel::onMusicChanged(const QString&, int row, const QString& trackUuid)
{
    m_rowsStale = true;
    if (!matchesTrack(trackUuid) || !announcedMatchesLive())
        return;
    const int n = rowCount();
    if (n <= 0)
        return;
    refreshLanes();
    if (row >= 0 && row < n)
        emit dataChanged(index(row), index(row), {});
    else
        emit dataChanged(index(0), index(n - 1), {});
    emit dataChanged(index(0), index(n - 1), { SubLaneIndexRole, ConcurrentCountRole });
}

void MusicListModel::onSelectionChanged()
{
    const int n = rowCount();
    if (n > 0)
        emit dataChanged(index(0), index(n - 1), { SelectedRole });
}

void MusicListModel::onBeatsChanged(const QString& audioPath)
{
    if (!m_session)
        return;
    const QByteArray path = audioPath.toUtf8();
    const std::vector<MusicItem*>& rows = liveRows();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (QByteArray::fromStdString(rows[i]->path) == path)
            emit dataChanged(index(static_cast<int>(i)), index(static_cast<int>(i)), { BeatsMsRole });
}

bool MusicListModel::announcedMatchesLive()
{
    if (m_announcedRows == static_cast<int>(liveRows().size()))
        return true;
    spdlog::debug("MusicListModel: announced {} rows, track holds {}; resetting", m_announcedRows, liveRows().size());
    resetAll();
    return false;
}

void MusicListModel::resetAll()
{
    const int before = m_subLaneCount;
    beginResetModel();
    m_rowsStale = true;
    m_layoutStale = true;
    rebuildLaneLayout();
    m_announcedRows = static_cast<int>(liveRows().size());
    endResetModel();
    if (m_subLaneCount != before)
        emit subLaneCountChanged();
}

} // namespace kx
