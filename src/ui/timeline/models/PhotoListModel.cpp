#include "ui/timeline/models/PhotoListModel.h"

#include "project/helpers/SliceWindows.h"
#include "session/EditorSession.h"

#include <QTimer>

namespace kx {

namespace {

const QList<int> kAllRoles = { PhotoListModel::IdRole, PhotoListModel::StartMsRole, PhotoListModel::DurationMsRole,
    PhotoListModel::AssetPathRole, PhotoListModel::ThumbPathRole, PhotoListModel::SelectedRole,
    PhotoListModel::TrimRole, PhotoListModel::LaneIndexRole, PhotoListModel::SubLaneIndexRole,
    PhotoListModel::ConcurrentCountRole, PhotoListModel::FxLocalStartMsRole, PhotoListModel::FxLengthMsRole,
    PhotoListModel::IsElementRole };

const QList<int> kTimingRoles = { PhotoListModel::StartMsRole, PhotoListModel::DurationMsRole, PhotoListModel::TrimRole,
    PhotoListModel::FxLocalStartMsRole, PhotoListModel::FxLengthMsRole, PhotoListModel::LaneIndexRole,
    PhotoListModel::SubLaneIndexRole, PhotoListModel::ConcurrentCountRole };

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

} // namespace

PhotoListModel::PhotoListModel(EditorSession* session, const QString& trackUuid, QObject* parent)
    : VideoTrackListModel(session, trackUuid, media_type::Photo, parent)
{
    if (!session)
        return;
    connect(session, &EditorSession::clipInserted, this, &PhotoListModel::onClipInserted);
    connect(session, &EditorSession::clipRemoved, this, &PhotoListModel::onClipRemoved);
    connect(session, &EditorSession::clipChanged, this, &PhotoListModel::onClipChanged);
    connect(session, &EditorSession::selectedClipIdChanged, this, &PhotoListModel::onSelectionChanged);
    connect(session, &EditorSession::trimClipIdChanged, this, &PhotoListModel::onTrimChanged);
    connect(session, &EditorSession::projectChanged, this, &PhotoListModel::resetAll);
    connect(session, &EditorSession::videoTracksChanged, this, &PhotoListModel::resetAll);
    connect(session, &EditorSession::photoTracksChanged, this, &PhotoListModel::resetAll);
}

PhotoListModel::~PhotoListModel() = default;

int PhotoListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_session)
        return 0;
    return static_cast<int>(liveRows().size());
}

bool PhotoListModel::isElementSlice(const VideoSlice& slice)
{
    const MediaInfo& m = slice.mediaInfo;
    if (m.fromElements || m.resourceLibraryType == 2003)
        return true;
    const std::string& name = m.originalFileName;
    if (name.size() < 33 || name[32] != '.')
        return false;
    for (std::size_t i = 0; i < 32; ++i)
        if (!isHexDigit(name[i]))
            return false;
    return true;
}

QString PhotoListModel::thumbPath(const VideoSlice& slice) const
{
    if (slice.mediaInfo.imagePreviewPath.empty())
        return {};
    const auto it = m_thumbVersionByUuid.find(slice.uuid);
    const int version = it == m_thumbVersionByUuid.end() ? 0 : it->second;
    return QString::fromStdString(slice.mediaInfo.imagePreviewPath) + QStringLiteral("?v=") + QString::number(version);
}

QVariant PhotoListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_session)
        return {};
    const std::vector<VideoSlice*>& rows = liveRows();
    if (index.row() < 0 || index.row() >= static_cast<int>(rows.size()))
        return {};
    const VideoSlice& s = *rows[static_cast<std::size_t>(index.row())];
    auto* self = const_cast<PhotoListModel*>(this);
    switch (role) {
    case IdRole:
        return QString::fromStdString(s.uuid);
    case StartMsRole:
        return static_cast<double>(s.startTimeUs) / 1000.0;
    case DurationMsRole:
        return static_cast<double>(s.displayDurationUs) / 1000.0;
    case AssetPathRole:
        return QString::fromStdString(s.mediaInfo.imagePath);
    case ThumbPathRole:
        return thumbPath(s);
    case SelectedRole:
        return isSelected(s);
    case TrimRole:
        return isTrimTarget(s);
    case LaneIndexRole:
        return s.laneIndex;
    case SubLaneIndexRole:
        return self->subLaneOf(s);
    case ConcurrentCountRole:
        return self->concurrentOf(s);
    case FxLocalStartMsRole:
        return fxWindowMs(s).first;
    case FxLengthMsRole:
        return fxWindowMs(s).second;
    case IsElementRole:
        return isElementSlice(s);
    default:
        // ThumbVersionRole is listed for delegates but carries no value: the version reaches views
        // through the "?v=" suffix of thumbPath.
        return {};
    }
}

QHash<int, QByteArray> PhotoListModel::roleNames() const
{
    return {
        { IdRole, "id" },
        { StartMsRole, "startMs" },
        { DurationMsRole, "durationMs" },
        { AssetPathRole, "assetPath" },
        { ThumbPathRole, "thumbPath" },
        { SelectedRole, "selected" },
        { TrimRole, "trim" },
        { LaneIndexRole, "laneIndex" },
        { SubLaneIndexRole, "subLaneIndex" },
        { ConcurrentCountRole, "concurrentCount" },
        { FxLocalStartMsRole, "fxLocalStartMs" },
        { FxLengthMsRole, "fxLengthMs" },
        { ThumbVersionRole, "thumbVersion" },
        { IsElementRole, "isElement" },
    };
}

void PhotoListModel::onClipInserted(const QString&, int, const QString& trackUuid)
{
    invalidateRows();
    if (!matchesTrack(trackUuid))
        return;
    const int before = m_subLaneCount;
    m_layoutStale = true;
    rebuildLaneLayout();
    beginResetModel();
    endResetModel();
    if (m_subLaneCount != before)
        emit subLaneCountChanged();
    if (rowCount() == 1)
        emit isEmptyChanged();
    refreshAllRows({ SubLaneIndexRole, ConcurrentCountRole });
}

void PhotoListModel::onClipRemoved(const QString&, int, const QString& trackUuid)
{
    invalidateRows();
    if (!matchesTrack(trackUuid) || m_removalPending)
        return;
    m_removalPending = true;
    const bool wasEmpty = isEmpty();
    QTimer::singleShot(0, this, [this, wasEmpty] {
        m_removalPending = false;
        const int before = m_subLaneCount;
        beginResetModel();
        invalidateRows();
        m_layoutStale = true;
        rebuildLaneLayout();
        endResetModel();
        if (m_subLaneCount != before)
            emit subLaneCountChanged();
        // Rows are read live, so the removal has already happened when it is noted: a model that
        // is empty now may have lost its last row, and views must hear of it.
        if (isEmpty() != wasEmpty || isEmpty())
            emit isEmptyChanged();
    });
}

void PhotoListModel::bumpThumbVersions(const QString& trackUuid, int row)
{
    if (!m_session)
        return;
    VideoTrack* t = nullptr;
    const std::vector<VideoTrack*> tracks = m_session->videoTracks();
    if (trackUuid.isEmpty()) {
        t = tracks.empty() ? nullptr : tracks.front();
    } else {
        const std::string uuid = trackUuid.toStdString();
        for (VideoTrack* candidate : tracks)
            if (candidate->uuid == uuid)
                t = candidate;
    }
    if (!t)
        return;
    if (row < 0 || row >= static_cast<int>(t->items.size())) {
        for (const VideoSlice& s : t->items)
            ++m_thumbVersionByUuid[s.uuid];
    } else {
        ++m_thumbVersionByUuid[t->items[static_cast<std::size_t>(row)].uuid];
    }
}

void PhotoListModel::onClipChanged(const QString&, int row, int roleHint, const QString& trackUuid)
{
    invalidateRows();
    if (!trackUuid.isEmpty() && !matchesTrack(trackUuid))
        return;
    refreshLanes();
    if (rowCount() == 0 || roleHint == -3)
        return;
    if (roleHint >= 0) {
        refreshAllRows({ roleHint });
    } else if (roleHint == -2) {
        refreshAllRows(kTimingRoles);
    } else {
        if (roleHint == -1)
            bumpThumbVersions(trackUuid, row);
        refreshAllRows(kAllRoles);
    }
}

void PhotoListModel::resetAll()
{
    const int before = m_subLaneCount;
    beginResetModel();
    invalidateRows();
    m_layoutStale = true;
    rebuildLaneLayout();
    endResetModel();
    if (m_subLaneCount != before)
        emit subLaneCountChanged();
}

} // namespace kx
