// The uuid index of the current page and the read-only timeline queries of the session.

#include "session/EditorSession.h"

#include "core/audio/AudioMixer.h"
#include "project/project/Project.h"
#include "session/ImportController.h"
#include "session/PlaybackController.h"

#include <QFileInfo>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <limits>

namespace kx {

namespace {

constexpr std::int32_t kMediaVideo = 1000;
constexpr std::int32_t kMediaPhoto = 1002;
constexpr std::int32_t kMediaBlank = 1008;
constexpr std::int32_t kMediaMagnifier = 4001;
constexpr std::int32_t kMediaMosaic = 4002;

std::int64_t sliceEnd(const VideoSlice& s)
{
    return s.startTimeUs + s.displayDurationUs;
}

bool sliceContains(const VideoSlice& s, std::int64_t us)
{
    return s.startTimeUs <= us && us < sliceEnd(s);
}

} // namespace

PageState* EditorSession::page() const
{
    return m_project ? &m_project->currentState() : nullptr;
}

bool EditorSession::hasProject() const
{
    return m_project && m_project->isOpen();
}

bool EditorSession::isProMode() const
{
    return m_project && (m_project->mainTrackEditMode == 1 || m_project->mainTrackEditMode == 2);
}

void EditorSession::rebuildUuidIndex()
{
    const auto started = std::chrono::steady_clock::now();
    m_uuidIndex.clear();
    if (!hasProject())
        return;
    const PageState& p = *page();
    for (const VideoTrack& t : p.videoTracks)
        for (std::size_t i = 0; i < t.items.size(); ++i)
            m_uuidIndex[t.items[i].uuid] = ItemLocation { ItemLocation::Slice, t.uuid, i };
    for (const AudioTrack& t : p.audioTracks)
        for (std::size_t i = 0; i < t.items.size(); ++i)
            m_uuidIndex[t.items[i].uuid] = ItemLocation { ItemLocation::Music, t.uuid, i };
    for (const SubtitleTrack& t : p.subtitleTracks)
        for (std::size_t i = 0; i < t.items.size(); ++i)
            m_uuidIndex[t.items[i].uuid] = ItemLocation { ItemLocation::Subtitle, t.uuid, i };
    const auto us
        = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count();
    spdlog::trace("[{}] done entries={} elapsedUs={}", "rebuildUuidIndex", m_uuidIndex.size(), us);
}

void EditorSession::upsertUuidLocation(
    const std::string& uuid, ItemLocation::Kind kind, const std::string& trackUuid, std::size_t itemIndex)
{
    m_uuidIndex[uuid] = ItemLocation { kind, trackUuid, itemIndex };
}

template <typename Item, typename Track>
Item* EditorSession::lookupIndexed(
    ItemLocation::Kind kind, const std::string& uuid, std::vector<Track>& tracks, int* row) const
{
    if (row)
        *row = -1;
    if (!hasProject() || uuid.empty())
        return nullptr;
    const auto it = m_uuidIndex.find(uuid);
    if (it == m_uuidIndex.end() || it->second.kind != kind)
        return nullptr;
    for (Track& t : tracks) {
        if (t.uuid != it->second.trackUuid)
            continue;
        // Only the first track of that uuid counts; a stale entry is not found, never rescanned.
        if (it->second.itemIndex >= t.items.size() || t.items[it->second.itemIndex].uuid != uuid)
            return nullptr;
        if (row)
            *row = static_cast<int>(it->second.itemIndex);
        return &t.items[it->second.itemIndex];
    }
    return nullptr;
}

VideoSlice* EditorSession::findSlice(const std::string& uuid) const
{
    return page() ? lookupIndexed<VideoSlice>(ItemLocation::Slice, uuid, page()->videoTracks) : nullptr;
}

MusicItem* EditorSession::findMusicItem(const std::string& uuid) const
{
    return page() ? lookupIndexed<MusicItem>(ItemLocation::Music, uuid, page()->audioTracks) : nullptr;
}

SubtitleItem* EditorSession::findSubtitleItem(const std::string& uuid) const
{
    return page() ? lookupIndexed<SubtitleItem>(ItemLocation::Subtitle, uuid, page()->subtitleTracks) : nullptr;
}

int EditorSession::rowForClip(const std::string& uuid) const
{
    int row = -1;
    if (page())
        lookupIndexed<VideoSlice>(ItemLocation::Slice, uuid, page()->videoTracks, &row);
    return row;
}

int EditorSession::rowForMusicItem(const std::string& uuid) const
{
    int row = -1;
    if (page())
        lookupIndexed<MusicItem>(ItemLocation::Music, uuid, page()->audioTracks, &row);
    return row;
}

int EditorSession::kindOfClip(const QString& uuid) const
{
    thread_local QString lastLogged;
    if (uuid != lastLogged) {
        lastLogged = uuid;
        spdlog::debug("[QML-SEL] kindOfClip sid='{}'", uuid.left(8).toStdString());
    }
    if (!hasProject() || uuid.isEmpty())
        return 0;
    const std::string id = uuid.toStdString();
    if (const VideoSlice* s = findSlice(id)) {
        switch (s->mediaInfo.type) {
        case kMediaMosaic:
            return 5;
        case kMediaMagnifier:
            return 6;
        case kMediaPhoto:
            return 2;
        default:
            return 1;
        }
    }
    if (findMusicItem(id))
        return 3;
    for (const SubtitleTrack& t : page()->subtitleTracks)
        for (const SubtitleItem& item : t.items)
            if (item.uuid == id)
                return 4;
    return 0;
}

bool EditorSession::isSoundFxClip(const QString& uuid) const
{
    const MusicItem* m = findMusicItem(uuid.toStdString());
    return m && m->mType == 1;
}

bool EditorSession::isVoiceClip(const QString& uuid) const
{
    const MusicItem* m = findMusicItem(uuid.toStdString());
    return m && m->mType == 2;
}

bool EditorSession::isSubtitleAutoCaption(const QString& uuid) const
{
    const SubtitleItem* s = findSubtitleItem(uuid.toStdString());
    return s && (s->autoCaptionGenerated || s->srtImported);
}

bool EditorSession::isSubtitleCaptionListMember(const QString& uuid) const
{
    const SubtitleItem* s = findSubtitleItem(uuid.toStdString());
    return s && (s->autoCaptionGenerated || s->srtImported || s->ttsInfo.has_value());
}

std::optional<std::string> EditorSession::findTrackOfSlice(const std::string& uuid) const
{
    if (!hasProject() || uuid.empty())
        return std::nullopt;
    for (const VideoTrack& t : page()->videoTracks)
        for (const VideoSlice& s : t.items)
            if (s.uuid == uuid)
                return t.uuid;
    return std::nullopt;
}

bool EditorSession::isMainTrackSlice(const QString& uuid) const
{
    if (!hasProject() || uuid.isEmpty())
        return false;
    const auto track = findTrackOfSlice(uuid.toStdString());
    return track && !page()->videoTracks.empty() && *track == page()->videoTracks.front().uuid;
}

VideoTrack* EditorSession::findVideoSliceTrack(
    PageState& p, const std::string& sliceUuid, const std::string& preferredTrackUuid, int* row)
{
    if (row)
        *row = -1;
    auto search = [&](bool onlyPreferred) -> VideoTrack* {
        for (VideoTrack& t : p.videoTracks) {
            if (onlyPreferred && !preferredTrackUuid.empty() && t.uuid != preferredTrackUuid)
                continue;
            for (std::size_t i = 0; i < t.items.size(); ++i) {
                if (t.items[i].uuid == sliceUuid) {
                    if (row)
                        *row = static_cast<int>(i);
                    return &t;
                }
            }
        }
        return nullptr;
    };
    if (VideoTrack* t = search(true))
        return t;
    if (preferredTrackUuid.empty())
        return nullptr;
    return search(false);
}

std::vector<VideoTrack*> EditorSession::videoTracks() const
{
    std::vector<VideoTrack*> out;
    if (hasProject())
        for (VideoTrack& t : page()->videoTracks)
            out.push_back(&t);
    return out;
}

std::vector<AudioTrack*> EditorSession::audioTracks() const
{
    std::vector<AudioTrack*> out;
    if (hasProject())
        for (AudioTrack& t : page()->audioTracks)
            out.push_back(&t);
    return out;
}

std::vector<SubtitleTrack*> EditorSession::subtitleTracks() const
{
    std::vector<SubtitleTrack*> out;
    if (hasProject())
        for (SubtitleTrack& t : page()->subtitleTracks)
            out.push_back(&t);
    return out;
}

std::vector<MusicItem*> EditorSession::musicItemsOnTrack(const std::string& trackUuid) const
{
    std::vector<MusicItem*> out;
    if (!hasProject())
        return out;
    for (AudioTrack& t : page()->audioTracks) {
        if (!trackUuid.empty() && t.uuid != trackUuid)
            continue;
        for (MusicItem& m : t.items)
            out.push_back(&m);
        break;
    }
    return out;
}

std::vector<SubtitleItem*> EditorSession::subtitleItemsOnTrack(const std::string& trackUuid) const
{
    std::vector<SubtitleItem*> out;
    if (!hasProject())
        return out;
    for (SubtitleTrack& t : page()->subtitleTracks) {
        if (!trackUuid.empty() && t.uuid != trackUuid)
            continue;
        for (SubtitleItem& s : t.items)
            out.push_back(&s);
        break;
    }
    return out;
}

const std::vector<VideoSlice>& EditorSession::mainTrackSlices() const
{
    static const std::vector<VideoSlice> empty;
    if (!hasProject() || page()->videoTracks.empty())
        return empty;
    return page()->videoTracks.front().items;
}

QStringList EditorSession::allVideoSliceUuids() const
{
    QStringList out;
    if (hasProject())
        for (const VideoTrack& t : page()->videoTracks)
            for (const VideoSlice& s : t.items)
                out << QString::fromStdString(s.uuid);
    return out;
}

QStringList EditorSession::mainTrackNonBlankSliceUuids() const
{
    QStringList out;
    for (const VideoSlice& s : mainTrackSlices())
        if (s.mediaInfo.type != kMediaBlank)
            out << QString::fromStdString(s.uuid);
    return out;
}

QString EditorSession::mainTrackSliceUuidAtPlayhead() const
{
    const std::int64_t ph = playheadUs();
    for (const VideoSlice& s : mainTrackSlices())
        if (sliceContains(s, ph))
            return QString::fromStdString(s.uuid);
    return {};
}

std::vector<VideoSlice*> EditorSession::videoSlicesOfType(int mediaType) const
{
    std::vector<VideoSlice*> out;
    if (hasProject())
        for (VideoTrack& t : page()->videoTracks)
            for (VideoSlice& s : t.items)
                if (s.mediaInfo.type == mediaType)
                    out.push_back(&s);
    return out;
}

std::vector<VideoSlice*> EditorSession::videoTrackSlicesOfType(const std::string& trackUuid, int mediaType) const
{
    std::vector<VideoSlice*> out;
    if (!hasProject())
        return out;
    for (VideoTrack& t : page()->videoTracks) {
        if (!trackUuid.empty() && t.uuid != trackUuid)
            continue;
        for (VideoSlice& s : t.items) {
            const std::int32_t type = s.mediaInfo.type;
            const bool widened
                = mediaType == kMediaVideo && (type == kMediaBlank || type == kMediaMagnifier || type == kMediaMosaic);
            if (type == mediaType || widened)
                out.push_back(&s);
        }
        break;
    }
    return out;
}

VideoSlice* EditorSession::sliceAtUs(std::int64_t us) const
{
    if (hasProject())
        for (VideoTrack& t : page()->videoTracks)
            for (VideoSlice& s : t.items)
                if (sliceContains(s, us))
                    return &s;
    return nullptr;
}

VideoSlice* EditorSession::videoSliceAtUs(std::int64_t us) const
{
    if (hasProject())
        for (VideoTrack& t : page()->videoTracks)
            for (VideoSlice& s : t.items)
                if (s.mediaInfo.type == kMediaVideo && sliceContains(s, us))
                    return &s;
    return nullptr;
}

VideoSlice* EditorSession::nextVideoSliceAfterUs(std::int64_t us) const
{
    VideoSlice* best = nullptr;
    if (hasProject())
        for (VideoTrack& t : page()->videoTracks)
            for (VideoSlice& s : t.items)
                if (s.mediaInfo.type == kMediaVideo && s.startTimeUs > us
                    && (!best || s.startTimeUs < best->startTimeUs))
                    best = &s;
    return best;
}

std::optional<std::pair<QString, std::int64_t>> EditorSession::sliceSourcePathAndBegin(const QString& uuid) const
{
    const VideoSlice* s = findSlice(uuid.toStdString());
    if (!s)
        return std::nullopt;
    return std::make_pair(QString::fromStdString(s->mediaInfo.imagePath), s->beginUs);
}

QString EditorSession::currentPageId() const
{
    return hasProject() ? QString::fromStdString(m_project->currentPageId()) : QString();
}

qint64 EditorSession::durationMs() const
{
    return hasProject() ? page()->mDurationMs : 0;
}

qint64 EditorSession::mainTrackLeadingOffsetMs() const
{
    const auto& slices = mainTrackSlices();
    if (slices.empty())
        return 0;
    std::int64_t least = std::numeric_limits<std::int64_t>::max();
    for (const VideoSlice& s : slices)
        least = std::min(least, s.startTimeUs);
    return std::max<std::int64_t>(least, 0) / 1000;
}

bool EditorSession::projectHasAudio() const
{
    if (!hasProject())
        return false;
    for (const VideoTrack& t : page()->videoTracks)
        for (const VideoSlice& s : t.items)
            if (s.mediaInfo.hasAudio)
                return true;
    for (const AudioTrack& t : page()->audioTracks)
        if (!t.items.empty())
            return true;
    return false;
}

QSize EditorSession::projectCanvasSize() const
{
    if (!hasProject())
        return QSize(1920, 1080);
    const PageState& p = *page();
    return QSize(
        p.renderRatioWidth > 0 ? p.renderRatioWidth : 1920, p.renderRatioHeight > 0 ? p.renderRatioHeight : 1080);
}

qint64 EditorSession::mainTrackEndUs() const
{
    return hasProject() ? page()->mainTrackEndUs() : 0;
}

qint64 EditorSession::allTracksEndUs() const
{
    if (!hasProject())
        return 0;
    std::int64_t end = 0;
    const PageState& p = *page();
    for (const VideoTrack& t : p.videoTracks)
        for (const VideoSlice& s : t.items)
            end = std::max(end, sliceEnd(s));
    for (const AudioTrack& t : p.audioTracks)
        for (const MusicItem& m : t.items)
            end = std::max(end, m.startTimeUs + m.sliceDurationUs);
    for (const SubtitleTrack& t : p.subtitleTracks)
        for (const SubtitleItem& s : t.items)
            end = std::max(end, s.endTimeUs);
    return end;
}

qint64 EditorSession::mainTrackSliceStartAtPlayheadMs() const
{
    const std::int64_t ph = playheadUs();
    for (const VideoSlice& s : mainTrackSlices())
        if (sliceContains(s, ph))
            return s.startTimeUs / 1000;
    return -1;
}

qint64 EditorSession::proInsertionMsAtPlayhead() const
{
    if (!hasProject() || page()->videoTracks.empty() || !isProMode())
        return -1;
    const std::int64_t ph = playheadUs();
    for (const VideoSlice& s : mainTrackSlices()) {
        if (!sliceContains(s, ph))
            continue;
        if (s.isGap)
            return ph / 1000;
        if (s.displayDurationUs < 2 * (ph - s.startTimeUs))
            return sliceEnd(s) / 1000;
        return s.startTimeUs / 1000;
    }
    const std::int64_t e = page()->mainTrackEndUs();
    if (e > 0 && e + 1000 < ph)
        return ph / 1000;
    return -1;
}

qint64 EditorSession::selectedMainTrackSliceEndMs() const
{
    if (m_selectedClipId.isEmpty())
        return -1;
    const std::string id = m_selectedClipId.toStdString();
    for (const VideoSlice& s : mainTrackSlices())
        if (s.uuid == id)
            return sliceEnd(s) / 1000;
    return -1;
}

qint64 EditorSession::sliceStartMsByUuid(const QString& uuid) const
{
    const std::string id = uuid.toStdString();
    if (const VideoSlice* s = findSlice(id))
        return s->startTimeUs / 1000;
    if (const SubtitleItem* t = findSubtitleItem(id))
        return t->startTimeUs / 1000;
    if (const MusicItem* m = findMusicItem(id))
        return m->startTimeUs / 1000;
    return -1;
}

qint64 EditorSession::sliceEndMsByUuid(const QString& uuid) const
{
    const std::string id = uuid.toStdString();
    if (const VideoSlice* s = findSlice(id))
        return sliceEnd(*s) / 1000;
    if (const SubtitleItem* t = findSubtitleItem(id))
        return t->endTimeUs / 1000;
    if (const MusicItem* m = findMusicItem(id))
        return (m->startTimeUs + m->sliceDurationUs) / 1000;
    return -1;
}

QString EditorSession::assetHashFromImagePath(const QString& path) const
{
    if (path.isEmpty())
        return {};
    return QFileInfo(path).completeBaseName();
}

QString EditorSession::pendingAssetHash(const QString& sliceUuid) const
{
    return m_importer ? m_importer->pendingAssetHash(sliceUuid) : QString();
}

std::int64_t EditorSession::effectivePlayheadUs() const
{
    {
        std::lock_guard lock(m_playbackMutex);
        if (m_alternate.active) {
            // The foreign preview runs on the audio mixer's clock.
            return std::clamp<std::int64_t>(
                AudioMixer::instance().clockUs(), 0, std::max<std::int64_t>(m_alternate.durationUs, 0));
        }
    }
    const std::int64_t override = m_previewOverrideUs.load();
    return override != -1 ? override : m_playheadUs.load();
}

std::int64_t EditorSession::effectiveTrailingFreeMs() const
{
    if (hasProject() && page()->mDurationMs > 0 && isProMode())
        return m_trailingFreeMs;
    return 0;
}

double EditorSession::timelineZoomPxPerMs() const
{
    if (!m_project)
        return 0.0;
    return hasProject() ? page()->timelineZoomPxPerMs : m_lastZoomPxPerMs;
}

void EditorSession::setTimelineZoomPxPerMs(double pxPerMs)
{
    if (!m_project)
        return;
    m_project->setTimelineZoomPxPerMs(pxPerMs);
    if (hasProject())
        m_lastZoomPxPerMs = page()->timelineZoomPxPerMs;
}

void EditorSession::setTrailingFreeMs(std::int64_t value)
{
    const std::int64_t t = std::max<std::int64_t>(value, 0);
    if (t == m_trailingFreeMs)
        return;
    m_trailingFreeMs = t;
    const std::int64_t b = playheadMs();
    std::int64_t target = b;
    if (b < 0) {
        target = 0;
    } else if (hasProject() && page()->mDurationMs > 0) {
        const std::int64_t d = page()->mDurationMs;
        if (isProMode() && t > 0)
            target = std::min(d + t, b);
        else if (b >= d)
            target = d - 1;
        else
            return;
    }
    if (!hasProject())
        return;
    if (target != b && m_playback)
        m_playback->seekMs(target);
}

void EditorSession::setPlayheadUs(std::int64_t us)
{
    if (m_playheadUs.exchange(us) != us)
        emit playheadMsChanged();
}

void EditorSession::setPlaying(bool playing)
{
    if (m_playing.exchange(playing) != playing)
        emit playingChanged();
}

void EditorSession::setPreviewOverrideUs(std::int64_t us)
{
    if (m_previewOverrideUs.exchange(us) != us)
        emit previewFrameSourceChanged();
}

void EditorSession::setPreviewSoloUuid(const std::string& uuid, std::int64_t frozenUs)
{
    {
        std::lock_guard lock(m_previewMutex);
        m_soloUuid = uuid;
        m_soloFrozenUs = frozenUs;
    }
    emit previewFrameSourceChanged();
}

void EditorSession::clearPreviewSoloUuid()
{
    setPreviewSoloUuid({}, 0);
}

void EditorSession::setPanelTransitionsSuppressed(bool suppressed)
{
    if (m_transitionsSuppressed.exchange(suppressed) != suppressed)
        emit previewFrameSourceChanged();
}

void EditorSession::startAlternatePlayback(const std::string& path, std::int32_t assetType, std::int64_t durationUs)
{
    {
        std::lock_guard lock(m_playbackMutex);
        m_alternate = AlternatePlayback { true, path, assetType, durationUs };
    }
    emit previewFrameSourceChanged();
}

void EditorSession::stopAlternatePlayback()
{
    {
        std::lock_guard lock(m_playbackMutex);
        m_alternate = AlternatePlayback {};
    }
    emit previewFrameSourceChanged();
}

bool EditorSession::hasAlternatePlayback() const
{
    std::lock_guard lock(m_playbackMutex);
    return m_alternate.active;
}

void EditorSession::pauseTimelinePlayback()
{
    setPlaying(false);
}

} // namespace kx
