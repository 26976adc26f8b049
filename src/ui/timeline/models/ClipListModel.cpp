#include "ui/timeline/models/ClipListModel.h"

#include "project/catalog/SpeedCurveMap.h"
#include "project/catalog/SpeedCurves.h"
#include "project/helpers/SliceWindows.h"
#include "session/EditorSession.h"

#include <spdlog/spdlog.h>

#include <chrono>
#include <unordered_set>

namespace kx {

namespace {

const QList<int> kSyncRoles = { ClipListModel::StartMsRole, ClipListModel::DurationMsRole, ClipListModel::InMsRole,
    ClipListModel::OutMsRole, ClipListModel::MediaBeginUsRole, ClipListModel::MediaEndUsRole,
    ClipListModel::SubLaneIndexRole, ClipListModel::ConcurrentCountRole };

const QList<int> kLaneRoles = { ClipListModel::SubLaneIndexRole, ClipListModel::ConcurrentCountRole };

const QList<int> kTimingRoles = { ClipListModel::StartMsRole, ClipListModel::DurationMsRole, ClipListModel::InMsRole,
    ClipListModel::OutMsRole, ClipListModel::MediaBeginUsRole, ClipListModel::MediaEndUsRole,
    ClipListModel::MediaDurationUsRole, ClipListModel::TrimRole, ClipListModel::FxLocalStartMsRole,
    ClipListModel::FxLengthMsRole, ClipListModel::VoiceSwitchIdRole, ClipListModel::VoiceSwitchNameRole,
    ClipListModel::LaneIndexRole, ClipListModel::SubLaneIndexRole, ClipListModel::ConcurrentCountRole };

const QList<int> kAllButCutoutRoles = { ClipListModel::IdRole, ClipListModel::StartMsRole,
    ClipListModel::DurationMsRole, ClipListModel::InMsRole, ClipListModel::OutMsRole, ClipListModel::AssetPathRole,
    ClipListModel::SpeedRole, ClipListModel::VolumeRole, ClipListModel::SelectedRole, ClipListModel::TrimRole,
    ClipListModel::AudioMutedRole, ClipListModel::MediaBeginUsRole, ClipListModel::MediaEndUsRole,
    ClipListModel::MediaDurationUsRole, ClipListModel::MediaFpsRole, ClipListModel::IsReverseRole,
    ClipListModel::FadeInUsRole, ClipListModel::FadeOutUsRole, ClipListModel::LaneIndexRole,
    ClipListModel::SubLaneIndexRole, ClipListModel::ConcurrentCountRole, ClipListModel::MediaTypeRole,
    ClipListModel::IsBlankRole, ClipListModel::IsMosaicRole, ClipListModel::IsMagnifierRole,
    ClipListModel::FxLocalStartMsRole, ClipListModel::FxLengthMsRole, ClipListModel::HasAudioRole,
    ClipListModel::CurveSpeedPresetTypeRole, ClipListModel::CurveMatchesFactoryDefaultRole,
    ClipListModel::HasVoiceEffectRole, ClipListModel::VoiceSwitchIdRole, ClipListModel::VoiceSwitchNameRole };

// The voice change of a slice when it covers the slice's source window.
const VoiceChangeParams* coveringVoiceChange(const VideoSlice& s)
{
    if (!s.voiceChangeParams)
        return nullptr;
    const std::int64_t end = s.beginUs < s.endUs ? s.endUs : s.mediaInfo.durationUs;
    return s.voiceChangeParams->covers(s.beginUs, end - s.beginUs) ? &*s.voiceChangeParams : nullptr;
}

} // namespace

ClipListModel::ClipListModel(EditorSession* session, const QString& trackUuid, QObject* parent)
    : VideoTrackListModel(session, trackUuid, media_type::Video, parent)
{
    if (!session)
        return;
    m_rowUuids = liveRowUuids();
    connect(session, &EditorSession::clipInserted, this, &ClipListModel::onClipInserted);
    connect(session, &EditorSession::clipRemoved, this, &ClipListModel::onClipRemoved);
    connect(session, &EditorSession::clipChanged, this, &ClipListModel::onClipChanged);
    connect(session, &EditorSession::selectedClipIdChanged, this, &ClipListModel::onSelectionChanged);
    connect(session, &EditorSession::trimClipIdChanged, this, &ClipListModel::onTrimChanged);
    connect(session, &EditorSession::projectChanged, this, &ClipListModel::resetRows);
    connect(session, &EditorSession::videoTracksChanged, this, &ClipListModel::resetRows);
    // Overlay tracks are video tracks: adding or removing one moves the storage of the others.
    connect(session, &EditorSession::photoTracksChanged, this, &ClipListModel::resetRows);
}

ClipListModel::~ClipListModel() = default;

QString ClipListModel::mediaTypeName(std::int32_t type)
{
    switch (type) {
    case media_type::Video:
        return QStringLiteral("Video");
    case media_type::Photo:
        return QStringLiteral("Photo");
    case media_type::Blank:
        return QStringLiteral("Blank");
    case media_type::Magnifier:
        return QStringLiteral("Magnifier");
    case media_type::Mosaic:
        return QStringLiteral("Mosaic");
    default:
        return QStringLiteral("Other");
    }
}

int ClipListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_session)
        return 0;
    return static_cast<int>(m_rowUuids.size());
}

QVariant ClipListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_session)
        return {};
    const std::vector<VideoSlice*>& rows = liveRows();
    if (index.row() < 0 || index.row() >= static_cast<int>(rows.size()))
        return {};
    return roleValue(*rows[static_cast<std::size_t>(index.row())], role);
}

QVariant ClipListModel::roleValue(const VideoSlice& s, int role) const
{
    auto* self = const_cast<ClipListModel*>(this);
    switch (role) {
    case IdRole:
        return QString::fromStdString(s.uuid);
    case StartMsRole:
        return static_cast<double>(s.startTimeUs) / 1000.0;
    case DurationMsRole:
        return static_cast<double>(s.displayDurationUs) / 1000.0;
    case InMsRole:
        return static_cast<qint64>(s.beginUs / 1000);
    case OutMsRole:
        return static_cast<qint64>(s.endUs / 1000);
    case AssetPathRole:
        return QString::fromStdString(s.mediaInfo.imagePath);
    case SpeedRole:
        return s.mSpeed;
    case VolumeRole:
        return s.volume;
    case SelectedRole:
        return isSelected(s);
    case AudioMutedRole:
        return s.audioMuted;
    case MediaBeginUsRole:
        return static_cast<qint64>(playedSourceWindow(s).first);
    case MediaEndUsRole:
        return static_cast<qint64>(playedSourceWindow(s).second);
    case MediaDurationUsRole:
        return static_cast<qint64>(s.mediaInfo.durationUs);
    case MediaFpsRole:
        return s.mediaInfo.fps;
    case TrimRole:
        return isTrimTarget(s);
    case IsReverseRole:
        return s.isReverse;
    case LaneIndexRole:
        return s.laneIndex;
    case SubLaneIndexRole:
        return self->subLaneOf(s);
    case ConcurrentCountRole:
        return self->concurrentOf(s);
    case FadeInUsRole:
        return static_cast<qint64>(s.fadeInIntervalUs);
    case FadeOutUsRole:
        return static_cast<qint64>(s.fadeOutIntervalUs);
    case MediaTypeRole:
        return mediaTypeName(s.mediaInfo.type);
    case IsBlankRole:
        return s.mediaInfo.type == media_type::Blank;
    case IsMosaicRole:
        return s.mediaInfo.type == media_type::Mosaic;
    case IsMagnifierRole:
        return s.mediaInfo.type == media_type::Magnifier;
    case FxLocalStartMsRole:
        return fxWindowMs(s).first;
    case FxLengthMsRole:
        return fxWindowMs(s).second;
    case HasAudioRole:
        return s.mediaInfo.hasAudio;
    case CurveSpeedPresetTypeRole:
        return s.curveSpeedPresetType;
    case CurveMatchesFactoryDefaultRole:
        return s.curveSpeedPresetType != 0 && speedCurveMatchesPreset(s.curveSpeedPresetType, s.speedPoints);
    case CutoutGeneratingRole:
        // No cutout job runs in this build: the session schedules none, so none is in flight.
        return false;
    case HasVoiceEffectRole:
        return s.voiceEffect != 0;
    case VoiceSwitchIdRole: {
        const VoiceChangeParams* v = coveringVoiceChange(s);
        return v ? QString::fromStdString(v->voiceId) : QString();
    }
    case VoiceSwitchNameRole: {
        const VoiceChangeParams* v = coveringVoiceChange(s);
        return v ? QString::fromStdString(v->voiceName) : QString();
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> ClipListModel::roleNames() const
{
    return {
        { IdRole, "id" },
        { StartMsRole, "startMs" },
        { DurationMsRole, "durationMs" },
        { InMsRole, "inMs" },
        { OutMsRole, "outMs" },
        { AssetPathRole, "assetPath" },
        { SpeedRole, "speed" },
        { VolumeRole, "volume" },
        { SelectedRole, "selected" },
        { AudioMutedRole, "audioMuted" },
        { MediaBeginUsRole, "mediaBeginUs" },
        { MediaEndUsRole, "mediaEndUs" },
        { MediaDurationUsRole, "mediaDurationUs" },
        { MediaFpsRole, "mediaFps" },
        { TrimRole, "trim" },
        { IsReverseRole, "isReverse" },
        { LaneIndexRole, "laneIndex" },
        { SubLaneIndexRole, "subLaneIndex" },
        { ConcurrentCountRole, "concurrentCount" },
        { FadeInUsRole, "fadeInUs" },
        { FadeOutUsRole, "fadeOutUs" },
        { MediaTypeRole, "mediaType" },
        { IsBlankRole, "isBlank" },
        { FxLocalStartMsRole, "fxLocalStartMs" },
        { FxLengthMsRole, "fxLengthMs" },
        { HasAudioRole, "hasAudio" },
        { IsMosaicRole, "isMosaic" },
        { IsMagnifierRole, "isMagnifier" },
        { CurveSpeedPresetTypeRole, "curveSpeedPresetType" },
        { CurveMatchesFactoryDefaultRole, "curveMatchesFactoryDefault" },
        { CutoutGeneratingRole, "cutoutGenerating" },
        { HasVoiceEffectRole, "hasVoiceEffect" },
        { VoiceSwitchIdRole, "voiceSwitchId" },
        { VoiceSwitchNameRole, "voiceSwitchName" },
    };
}

qint64 ClipListModel::sourceUsAtDisplayFraction(const QString& uuid, double fraction) const
{
    if (!m_session)
        return 0;
    const VideoSlice* s = m_session->findSlice(uuid.toStdString());
    if (!s)
        return 0;
    const std::int64_t len = s->beginUs < s->endUs ? s->endUs - s->beginUs
                                                   : std::max<std::int64_t>(0, s->mediaInfo.durationUs - s->beginUs);
    if (s->isReverse || s->speedPoints.empty())
        return s->beginUs + static_cast<std::int64_t>(static_cast<double>(len) * fraction);
    const SpeedCurveMap map = SpeedCurveMap::build(s->speedPoints, len);
    const auto offset = static_cast<std::int64_t>(static_cast<double>(s->displayDurationUs) * fraction);
    return s->beginUs + map.sourceOffsetAt(offset);
}

std::vector<std::string> ClipListModel::liveRowUuids() const
{
    std::vector<std::string> out;
    const std::vector<VideoSlice*>& rows = liveRows();
    out.reserve(rows.size());
    for (const VideoSlice* s : rows)
        out.push_back(s->uuid);
    return out;
}

int ClipListModel::rowOfUuid(const QString& uuid) const
{
    if (!m_session || uuid.isEmpty())
        return -1;
    const std::string key = uuid.toStdString();
    const std::vector<VideoSlice*>& rows = liveRows();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i]->uuid == key)
            return static_cast<int>(i);
    return -1;
}

void ClipListModel::syncRows()
{
    const auto started = std::chrono::steady_clock::now();
    const bool wasEmpty = isEmpty();
    const int countBefore = m_subLaneCount;
    m_layoutStale = true;
    rebuildLaneLayout();

    const std::vector<std::string> live = liveRowUuids();
    const std::unordered_set<std::string> liveSet(live.begin(), live.end());
    const std::unordered_set<std::string> oldSet(m_rowUuids.begin(), m_rowUuids.end());

    std::vector<const std::string*> keptOld;
    for (const std::string& u : m_rowUuids)
        if (liveSet.count(u))
            keptOld.push_back(&u);
    std::size_t k = 0;
    bool reordered = false;
    for (const std::string& u : live) {
        if (!oldSet.count(u))
            continue;
        if (k >= keptOld.size() || *keptOld[k] != u) {
            reordered = true;
            break;
        }
        ++k;
    }
    if (reordered || k != keptOld.size()) {
        spdlog::trace("[ClipListModel.sync] reorder detected -> full reset rows={}", live.size());
        resetRows();
        return;
    }

    int removed = 0;
    int inserted = 0;
    int firstChanged = static_cast<int>(live.size());
    for (int i = static_cast<int>(m_rowUuids.size()) - 1; i >= 0;) {
        if (liveSet.count(m_rowUuids[static_cast<std::size_t>(i)])) {
            --i;
            continue;
        }
        int first = i;
        while (first > 0 && !liveSet.count(m_rowUuids[static_cast<std::size_t>(first - 1)]))
            --first;
        beginRemoveRows(QModelIndex(), first, i);
        m_rowUuids.erase(m_rowUuids.begin() + first, m_rowUuids.begin() + i + 1);
        endRemoveRows();
        removed += i - first + 1;
        firstChanged = std::min(firstChanged, first);
        i = first - 1;
    }
    for (int i = 0; i < static_cast<int>(live.size());) {
        if (oldSet.count(live[static_cast<std::size_t>(i)])) {
            ++i;
            continue;
        }
        int last = i;
        while (last + 1 < static_cast<int>(live.size()) && !oldSet.count(live[static_cast<std::size_t>(last + 1)]))
            ++last;
        beginInsertRows(QModelIndex(), i, last);
        m_rowUuids.insert(m_rowUuids.begin() + i, live.begin() + i, live.begin() + last + 1);
        endInsertRows();
        inserted += last - i + 1;
        firstChanged = std::min(firstChanged, i);
        i = last + 1;
    }

    if (m_subLaneCount != countBefore)
        emit subLaneCountChanged();
    if (isEmpty() != wasEmpty)
        emit isEmptyChanged();
    if (removed == 0 && inserted == 0)
        firstChanged = 0;
    const int n = rowCount();
    if (firstChanged < n)
        emit dataChanged(index(firstChanged), index(n - 1), kSyncRoles);
    if (n > 0 && firstChanged > 0)
        emit dataChanged(index(0), index(std::min(n, firstChanged) - 1), kLaneRoles);
    const auto tookUs
        = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count();
    spdlog::trace("[ClipListModel.sync] removed={} inserted={} rows={} took={}us", removed, inserted, n, tookUs);
}

void ClipListModel::resetRows()
{
    const bool wasEmpty = isEmpty();
    const int countBefore = m_subLaneCount;
    beginResetModel();
    invalidateRows();
    m_layoutStale = true;
    rebuildLaneLayout();
    m_rowUuids = liveRowUuids();
    endResetModel();
    if (m_subLaneCount != countBefore)
        emit subLaneCountChanged();
    if (isEmpty() != wasEmpty)
        emit isEmptyChanged();
}

void ClipListModel::onClipInserted(const QString&, int, const QString& trackUuid)
{
    invalidateRows();
    if (matchesTrack(trackUuid))
        syncRows();
}

void ClipListModel::onClipRemoved(const QString&, int, const QString& trackUuid)
{
    invalidateRows();
    if (matchesTrack(trackUuid))
        syncRows();
}

void ClipListModel::onClipChanged(const QString&, int, int roleHint, const QString& trackUuid)
{
    invalidateRows();
    if (!trackUuid.isEmpty() && !matchesTrack(trackUuid))
        return;
    if (liveRowUuids() != m_rowUuids)
        syncRows();
    refreshLanes();
    if (rowCount() == 0 || roleHint == -3)
        return;
    if (roleHint >= 0)
        refreshAllRows({ roleHint });
    else if (roleHint == -2)
        refreshAllRows(kTimingRoles);
    else
        refreshAllRows(kAllButCutoutRoles);
}

void ClipListModel::onCutoutGeneratingChanged(const QString& uuid)
{
    if (!m_session || !m_session->isMainTrackSlice(uuid))
        return;
    const int row = rowOfUuid(uuid);
    if (row >= 0)
        emit dataChanged(index(row), index(row), { CutoutGeneratingRole });
}

} // namespace kx
