// Tracks with their per-track list models, lanes and cards, and the expanded track of the timeline
// view model.
#include "ui/timeline/viewmodel/TimelineViewModel.h"

#include "project/model/Model.h"
#include "session/ClipEditController.h"
#include "session/EditorSession.h"
#include "ui/timeline/models/ClipListModel.h"
#include "ui/timeline/models/MusicListModel.h"
#include "ui/timeline/models/PhotoListModel.h"
#include "ui/timeline/models/SubtitleListModel.h"
#include "ui/timeline/viewmodel/TimelineLanes.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace kx {

namespace {

template <typename Track> QString uuidOf(const Track* track)
{
    return track ? QString::fromStdString(track->uuid) : QString();
}

template <typename Track> bool holdsItem(const Track* track, const std::string& uuid)
{
    return track
        && std::any_of(track->items.begin(), track->items.end(), [&](const auto& i) { return i.uuid == uuid; });
}

template <typename Track> const Track* findTrack(const std::vector<Track*>& tracks, const std::string& uuid)
{
    for (const Track* t : tracks) {
        if (t && t->uuid == uuid)
            return t;
    }
    return nullptr;
}

std::vector<VideoTrack*> overlayTracksOf(const EditorSession* session)
{
    std::vector<VideoTrack*> tracks = session->videoTracks();
    if (!tracks.empty())
        tracks.erase(tracks.begin());
    return tracks;
}

// Uuid at an index of a track list; logs at trace with `what` unless it is null.
template <typename Track> QString trackUuidAt(const std::vector<Track*>& tracks, int index, const char* what)
{
    const int count = static_cast<int>(tracks.size());
    if (index < 0 || index >= count) {
        if (what)
            spdlog::trace("{} out-of-range: index={} count={}", what, index, count);
        return {};
    }
    const Track* track = tracks[static_cast<std::size_t>(index)];
    if (!track) {
        if (what)
            spdlog::trace("{} null track ptr at index={}", what, index);
        return {};
    }
    return uuidOf(track);
}

template <typename Model, typename Track>
Model* modelFor(QHash<QString, QObject*>& cache, const std::vector<Track*>& tracks, const QString& uuid,
    EditorSession* session, QObject* parent)
{
    QString key = uuid;
    if (key.isEmpty())
        key = tracks.empty() ? QString() : uuidOf(tracks.front());
    if (QObject* cached = cache.value(key))
        return static_cast<Model*>(cached);
    auto* model = new Model(session, key, parent);
    cache.insert(key, model);
    return model;
}

template <typename Item> LaneItem laneItemOf(const Item& item, std::int64_t endUs, int row)
{
    return { item.startTimeUs, endUs, item.lanePinned, item.laneIndex, item.uuid, row };
}

} // namespace

// ---- Tracks ----

int TimelineViewModel::videoTrackCount() const
{
    return m_session ? static_cast<int>(m_session->videoTracks().size()) : 0;
}

int TimelineViewModel::photoTrackCount() const
{
    return m_session ? static_cast<int>(overlayTracksOf(m_session).size()) : 0;
}

int TimelineViewModel::audioTrackCount() const
{
    return m_session ? static_cast<int>(m_session->audioTracks().size()) : 0;
}

int TimelineViewModel::subtitleTrackCount() const
{
    return m_session ? static_cast<int>(m_session->subtitleTracks().size()) : 0;
}

QString TimelineViewModel::videoTrackUuidAt(int index) const
{
    return m_session ? trackUuidAt(m_session->videoTracks(), index, "videoTrackUuidAt") : QString();
}

QString TimelineViewModel::photoTrackUuidAt(int index) const
{
    return m_session ? trackUuidAt(overlayTracksOf(m_session), index, "photoTrackUuidAt") : QString();
}

QString TimelineViewModel::audioTrackUuidAt(int index) const
{
    return m_session ? trackUuidAt(m_session->audioTracks(), index, nullptr) : QString();
}

QString TimelineViewModel::subtitleTrackUuidAt(int index) const
{
    return m_session ? trackUuidAt(m_session->subtitleTracks(), index, "subtitleTrackUuidAt") : QString();
}

ClipListModel* TimelineViewModel::clipModelForUuid(const QString& trackUuid)
{
    if (!m_session)
        return nullptr;
    return modelFor<ClipListModel>(m_clipModels, m_session->videoTracks(), trackUuid, m_session, this);
}

PhotoListModel* TimelineViewModel::photoModelForUuid(const QString& trackUuid)
{
    if (!m_session)
        return nullptr;
    return modelFor<PhotoListModel>(m_photoModels, overlayTracksOf(m_session), trackUuid, m_session, this);
}

MusicListModel* TimelineViewModel::musicModelForUuid(const QString& trackUuid)
{
    if (!m_session)
        return nullptr;
    return modelFor<MusicListModel>(m_musicModels, m_session->audioTracks(), trackUuid, m_session, this);
}

SubtitleListModel* TimelineViewModel::subtitleModelForUuid(const QString& trackUuid)
{
    if (!m_session)
        return nullptr;
    return modelFor<SubtitleListModel>(m_subtitleModels, m_session->subtitleTracks(), trackUuid, m_session, this);
}

QObject* TimelineViewModel::clipModelForVideoTrack(int index)
{
    return m_session ? clipModelForUuid(videoTrackUuidAt(index)) : nullptr;
}

QObject* TimelineViewModel::photoModelForPhotoTrack(int index)
{
    return m_session ? photoModelForUuid(photoTrackUuidAt(index)) : nullptr;
}

QObject* TimelineViewModel::musicModelForAudioTrack(int index)
{
    return m_session ? musicModelForUuid(audioTrackUuidAt(index)) : nullptr;
}

QObject* TimelineViewModel::subtitleModelForTrack(int index)
{
    return m_session ? subtitleModelForUuid(subtitleTrackUuidAt(index)) : nullptr;
}

int TimelineViewModel::subtitleTrackIndexForClip(const QString& uuid) const
{
    if (!m_session || uuid.isEmpty())
        return -1;
    const std::string id = uuid.toStdString();
    const std::vector<SubtitleTrack*> tracks = m_session->subtitleTracks();
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        if (holdsItem(tracks[i], id))
            return static_cast<int>(i);
    }
    return -1;
}

QString TimelineViewModel::addVideoTrack()
{
    return m_session && m_session->clipEditController() ? m_session->clipEditController()->addVideoTrack() : QString();
}

QString TimelineViewModel::insertVideoTrackAdjacent(const QString& refTrackUuid, bool insertAbove)
{
    return m_session ? m_session->insertVideoTrackAdjacent(refTrackUuid, insertAbove) : QString();
}

QString TimelineViewModel::addPhotoTrack()
{
    return m_session && m_session->clipEditController() ? m_session->clipEditController()->addPhotoTrack() : QString();
}

QString TimelineViewModel::addAudioTrack()
{
    return m_session ? m_session->addAudioTrack() : QString();
}

QString TimelineViewModel::addSubtitleTrack()
{
    return m_session && m_session->clipEditController() ? m_session->clipEditController()->addSubtitleTrack()
                                                        : QString();
}

void TimelineViewModel::forgetModel(QHash<QString, QObject*>& cache, const QString& trackUuid)
{
    if (QObject* model = cache.take(trackUuid))
        model->deleteLater();
}

void TimelineViewModel::foldIfExpanded(const QString& trackUuid)
{
    if (trackUuid.isEmpty() || trackUuid != m_expandedTrackUuid)
        return;
    m_expandedTrackUuid.clear();
    emit trackExpandedChanged(trackUuid);
    emit expandedTrackUuidChanged();
}

bool TimelineViewModel::removeVideoTrack(const QString& trackUuid)
{
    if (!m_session || !m_session->clipEditController() || !m_session->clipEditController()->removeVideoTrack(trackUuid))
        return false;
    forgetModel(m_clipModels, trackUuid);
    foldIfExpanded(trackUuid);
    return true;
}

bool TimelineViewModel::removePhotoTrack(const QString& trackUuid)
{
    if (!m_session || !m_session->removePhotoTrack(trackUuid))
        return false;
    forgetModel(m_photoModels, trackUuid);
    foldIfExpanded(trackUuid);
    return true;
}

bool TimelineViewModel::removeAudioTrack(const QString& trackUuid)
{
    if (!m_session || !m_session->removeAudioTrack(trackUuid))
        return false;
    forgetModel(m_musicModels, trackUuid);
    foldIfExpanded(trackUuid);
    return true;
}

bool TimelineViewModel::removeSubtitleTrack(const QString& trackUuid)
{
    if (!m_session || !m_session->clipEditController()
        || !m_session->clipEditController()->removeSubtitleTrack(trackUuid))
        return false;
    forgetModel(m_subtitleModels, trackUuid);
    foldIfExpanded(trackUuid);
    return true;
}

// ---- Lanes and cards ----

std::vector<LaneItem> TimelineViewModel::collectLaneItems(const QString& trackUuid) const
{
    std::vector<LaneItem> out;
    if (!m_session || trackUuid.isEmpty())
        return out;
    const std::string id = trackUuid.toStdString();
    if (const SubtitleTrack* t = findTrack(m_session->subtitleTracks(), id)) {
        for (std::size_t i = 0; i < t->items.size(); ++i)
            out.push_back(laneItemOf(t->items[i], t->items[i].endTimeUs, static_cast<int>(i)));
    } else if (const AudioTrack* t = findTrack(m_session->audioTracks(), id)) {
        for (std::size_t i = 0; i < t->items.size(); ++i)
            out.push_back(
                laneItemOf(t->items[i], t->items[i].startTimeUs + t->items[i].sliceDurationUs, static_cast<int>(i)));
    } else if (const VideoTrack* t = findTrack(m_session->videoTracks(), id)) {
        for (std::size_t i = 0; i < t->items.size(); ++i)
            out.push_back(
                laneItemOf(t->items[i], t->items[i].startTimeUs + t->items[i].displayDurationUs, static_cast<int>(i)));
    }
    return out;
}

const TimelineViewModel::LaneLayoutEntry* TimelineViewModel::laneLayoutFor(const QString& trackUuid)
{
    if (!m_session || trackUuid.isEmpty())
        return nullptr;
    if (m_laneLayoutCacheStale) {
        m_laneLayoutCache.clear();
        m_laneLayoutCacheStale = false;
    }
    const QByteArray key = trackUuid.toUtf8();
    if (auto it = m_laneLayoutCache.constFind(key); it != m_laneLayoutCache.constEnd())
        return &it.value();
    std::vector<LaneItem> items = collectLaneItems(trackUuid);
    if (items.empty())
        return nullptr;
    LaneLayoutEntry entry;
    entry.layout = computeLaneLayout(items);
    entry.items = std::move(items);
    return &m_laneLayoutCache.insert(key, std::move(entry)).value();
}

int TimelineViewModel::laneCountFor(const QString& trackUuid) const
{
    if (!m_session || trackUuid.isEmpty())
        return 1;
    const std::string id = trackUuid.toStdString();
    const auto count = [](const auto* track) {
        std::int32_t top = 0;
        for (const auto& item : track->items)
            top = std::max(top, item.laneIndex);
        return static_cast<int>(top) + 1;
    };
    if (const VideoTrack* t = findTrack(m_session->videoTracks(), id))
        return count(t);
    if (const AudioTrack* t = findTrack(m_session->audioTracks(), id))
        return count(t);
    if (const SubtitleTrack* t = findTrack(m_session->subtitleTracks(), id))
        return count(t);
    return 1;
}

int TimelineViewModel::concurrentCountAt(
    const QString& trackUuid, const QString& draggedSliceUuid, double startMs, double durationMs, int cursorLane)
{
    if (msToUsTruncated(durationMs) <= 0)
        return 1;
    const LaneLayoutEntry* entry = laneLayoutFor(trackUuid);
    static const std::vector<LaneItem> kNone;
    return concurrentLaneCount(entry ? entry->items : kNone, entry ? &entry->layout : nullptr,
        draggedSliceUuid.toStdString(), startMs, durationMs, cursorLane);
}

const std::vector<VideoSlice>* TimelineViewModel::mainSlices() const
{
    if (!m_session)
        return nullptr;
    const std::vector<VideoTrack*> tracks = m_session->videoTracks();
    return tracks.empty() || !tracks.front() ? nullptr : &tracks.front()->items;
}

int TimelineViewModel::mainLaneCardIndex(const QString& sliceId) const
{
    const std::vector<VideoSlice>* slices = mainSlices();
    return slices ? kx::mainLaneCardIndex(*slices, sliceId.toStdString()) : -1;
}

int TimelineViewModel::mainLaneClipCount() const
{
    const std::vector<VideoSlice>* slices = mainSlices();
    return slices ? mainLaneCardCount(*slices) : 0;
}

int TimelineViewModel::pipRowHeight() const
{
    return timelineRowSizesFor(overlayTrackHeight()).pipRowHeight;
}

int TimelineViewModel::mainRowHeight() const
{
    return timelineRowSizesFor(overlayTrackHeight()).mainRowHeight;
}

int TimelineViewModel::cardSize() const
{
    return timelineRowSizesFor(overlayTrackHeight()).cardSize;
}

int TimelineViewModel::cardPitch() const
{
    return timelineRowSizesFor(overlayTrackHeight()).cardPitch;
}

bool TimelineViewModel::pipPersistentFullRows() const
{
    return timelineRowSizesFor(overlayTrackHeight()).pipPersistentFullRows;
}

int TimelineViewModel::photoStripFullCount(double widthPx, double pitchPx, double seamPx, double dpr) const
{
    return kx::photoStripFullCount(widthPx, pitchPx, seamPx, dpr);
}

double TimelineViewModel::photoStripTailDev(double widthPx, double pitchPx, double seamPx, double dpr) const
{
    return kx::photoStripTailDev(widthPx, pitchPx, seamPx, dpr);
}

QRectF TimelineViewModel::trailingSourceRect(double natW, double natH, double cellW, double cellH, double tailW) const
{
    return kx::trailingSourceRect(natW, natH, cellW, cellH, tailW);
}

// ---- Expanded track ----

void TimelineViewModel::setExpandedTrack(const QString& trackUuid)
{
    if (trackUuid == m_expandedTrackUuid)
        return;
    const QString old = m_expandedTrackUuid;
    m_expandedTrackUuid = trackUuid;
    if (!old.isEmpty())
        emit trackExpandedChanged(old);
    if (!trackUuid.isEmpty())
        emit trackExpandedChanged(trackUuid);
    emit expandedTrackUuidChanged();
}

bool TimelineViewModel::isTrackExpanded(const QString& trackUuid) const
{
    return !trackUuid.isEmpty() && trackUuid == m_expandedTrackUuid;
}

void TimelineViewModel::toggleTrackExpanded(const QString& trackUuid)
{
    if (trackUuid.isEmpty())
        return;
    setExpandedTrack(trackUuid == m_expandedTrackUuid ? QString() : trackUuid);
}

QString TimelineViewModel::foldableTrackUuidForClip(const QString& clipId) const
{
    if (!m_session || clipId.isEmpty())
        return {};
    const std::string id = clipId.toStdString();
    for (const SubtitleTrack* t : m_session->subtitleTracks()) {
        if (holdsItem(t, id))
            return uuidOf(t);
    }
    for (const AudioTrack* t : m_session->audioTracks()) {
        if (holdsItem(t, id))
            return uuidOf(t);
    }
    for (const VideoTrack* t : overlayTracksOf(m_session)) {
        if (holdsItem(t, id))
            return uuidOf(t);
    }
    return {};
}

void TimelineViewModel::expandTrackForInsertedClip(const QString& clipId)
{
    if (clipId.isEmpty())
        return;
    const QString t = foldableTrackUuidForClip(clipId);
    if (t.isEmpty())
        return;
    setExpandedTrack(t);
    emit ensureClipVisible(clipId);
}

void TimelineViewModel::toggleAllTextAndPipExpanded()
{
    if (!m_expandedTrackUuid.isEmpty())
        setExpandedTrack(QString());
}

QStringList TimelineViewModel::foldableTrackUuids() const
{
    QStringList out;
    if (!m_session)
        return out;
    for (const SubtitleTrack* t : m_session->subtitleTracks()) {
        if (t && !t->uuid.empty())
            out.push_back(uuidOf(t));
    }
    for (const VideoTrack* t : overlayTracksOf(m_session)) {
        if (t && !t->uuid.empty())
            out.push_back(uuidOf(t));
    }
    return out;
}

bool TimelineViewModel::anyTextOrPipExpanded() const
{
    return !m_expandedTrackUuid.isEmpty() && foldableTrackUuids().contains(m_expandedTrackUuid);
}

QString TimelineViewModel::expandedGroup() const
{
    if (!m_session || m_expandedTrackUuid.isEmpty())
        return {};
    const std::string id = m_expandedTrackUuid.toStdString();
    if (findTrack(m_session->subtitleTracks(), id))
        return QStringLiteral("text");
    if (findTrack(m_session->audioTracks(), id))
        return QStringLiteral("audio");
    if (findTrack(m_session->videoTracks(), id))
        return QStringLiteral("pip");
    return {};
}

} // namespace kx
