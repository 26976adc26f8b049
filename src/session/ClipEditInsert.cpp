// New media next to or into a slice already on the timeline, and the preview's drop questions:
// which slice a drop applies to and which destinations are open.
#include "session/ClipEditController.h"

#include "app/config/AppPreferences.h"
#include "core/thumbnails/MediaPathRules.h"
#include "project/page/GapHelpers.h"
#include "project/page/GapSlices.h"
#include "project/project/Project.h"
#include "session/DropDestinations.h"
#include "session/EditorSession.h"
#include "session/ImportController.h"

#include <spdlog/spdlog.h>

#include <QVariant>

#include <algorithm>
#include <cmath>

namespace kx {
namespace {

// The target slice, its track and its neighbours on its lane.
struct InsertTarget {
    VideoSlice slice;
    std::string trackUuid; // "" when the slice is on no known track
    bool trackKnown = false;
    bool onMain = false;
    bool hasVideoTracks = false;
    std::int64_t prevEndUs = kNoPreviousEndUs;
    std::int64_t nextStartUs = kNoNextStartUs;

    std::int64_t start() const { return slice.startTimeUs; }
    std::int64_t end() const { return slice.startTimeUs + slice.displayDurationUs; }
};

std::optional<InsertTarget> findTarget(const EditorSession& session, const std::string& uuid)
{
    const VideoSlice* slice = uuid.empty() ? nullptr : session.findSlice(uuid);
    if (!slice)
        return std::nullopt;
    InsertTarget t;
    t.slice = *slice;
    const PageState& page = session.project()->currentState();
    t.hasVideoTracks = !page.videoTracks.empty();
    const std::optional<std::string> track = session.findTrackOfSlice(uuid);
    t.trackUuid = track.value_or(std::string());
    t.onMain = t.hasVideoTracks && (!track || page.isMainTrackUuid(*track));
    const VideoTrack* owner = nullptr;
    if (track)
        for (const VideoTrack& vt : page.videoTracks)
            if (vt.uuid == *track)
                owner = &vt;
    if (!owner && t.onMain && t.hasVideoTracks)
        owner = &page.videoTracks.front();
    t.trackKnown = owner != nullptr;
    if (owner) {
        const std::int64_t s = t.start();
        const std::int64_t e = t.end();
        for (const VideoSlice& n : owner->items) {
            if (n.uuid == uuid || n.laneIndex != slice->laneIndex)
                continue;
            const std::int64_t ne = n.startTimeUs + n.displayDurationUs;
            if (ne <= s)
                t.prevEndUs = std::max(t.prevEndUs, ne);
            if (n.startTimeUs >= s && ne > e)
                t.nextStartUs = std::min(t.nextStartUs, n.startTimeUs);
        }
    }
    return t;
}

// The target of an insert next to `uuid`: nullopt (logged under `op`) when the item is gone or
// its track or slice is locked.
template <typename Locked>
std::optional<InsertTarget> unlockedTarget(
    const EditorSession& session, const std::string& uuid, const char* op, Locked&& locked)
{
    std::optional<InsertTarget> target = findTarget(session, uuid);
    if (!target) {
        spdlog::warn("{}: uuid '{}' not found", op, uuid);
        return std::nullopt;
    }
    if (locked(uuid)) {
        spdlog::info("{}: track of '{}' is locked", op, uuid);
        return std::nullopt;
    }
    return target;
}

// Sets a flag for the length of a scope and gives its old value back, also on an exception.
class FlagScope {
public:
    FlagScope(bool& flag, bool value)
        : m_flag(flag)
        , m_old(flag)
    {
        m_flag = value;
    }
    ~FlagScope() { m_flag = m_old; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& m_flag;
    bool m_old;
};

// The user's photo length (the preference object is read by property: no link to the app layer).
std::int64_t defaultPhotoLengthUs(const EditorSession* session)
{
    const QObject* prefs = session->preferences();
    const QVariant seconds = prefs ? prefs->property("defaultPhotoDurationSec") : QVariant();
    bool ok = false;
    const double value = seconds.toDouble(&ok);
    return ok && value > 0.0 ? static_cast<std::int64_t>(std::llround(value * 1e6)) : 3000000;
}

bool isPhotoPath(const QString& path)
{
    return isImagePath(path);
}

} // namespace

bool ClipEditController::videoSliceOrTrackLocked(const std::string& uuid, bool sliceToo) const
{
    const VideoSlice* slice = m_session->findSlice(uuid);
    if (slice && sliceToo && slice->lockedInEditor)
        return true;
    const std::optional<std::string> track = m_session->findTrackOfSlice(uuid);
    const PageState& page = m_session->project()->currentState();
    for (const VideoTrack& t : page.videoTracks)
        if (track && (t.uuid == *track || (track->empty() && &t == &page.videoTracks.front())))
            return t.locked;
    return false;
}

std::int64_t ClipEditController::playheadPastMainTrackEndUs() const
{
    if (!m_session->hasProject())
        return -1;
    const Project* project = m_session->project();
    if (project->mainTrackPolicy() == MainTrackPolicy::Quick)
        return -1;
    const std::int64_t end = project->currentState().mainTrackEndUs();
    const std::int64_t p = m_session->playheadUs();
    return end > 0 && p > end + kSameTimeToleranceUs ? p : -1;
}

bool ClipEditController::doInsertAdjacent(ImportController& importer, const QString& assetPath,
    const QString& trackUuid, std::int64_t insertionMs, std::int32_t lane, std::int64_t gapCapUs,
    std::int64_t rightAlignUs, std::int64_t exactStartUs)
{
    const bool constrained = exactStartUs > 0 || gapCapUs >= 1 || rightAlignUs >= 1;
    // Unconstrained main-track inserts reach the importer's Gap import through its placement
    // rules (a time inside a main-track Gap fills it under the flags set by the caller).
    if (isPhotoPath(assetPath)) {
        const QString uuid
            = importer.addPhotoSliceToTrack(assetPath, trackUuid, insertionMs, lane, constrained, false, false);
        if (uuid.isEmpty())
            return false;
        if (exactStartUs > 0)
            importer.setSliceStartUs(uuid, exactStartUs);
        if (gapCapUs >= 1) {
            if (rightAlignUs >= 1)
                importer.setPendingRightAlignAnchor(uuid, rightAlignUs);
            importer.capInsertedSliceDuration(uuid, gapCapUs);
        }
        if (constrained) {
            m_session->rebuildUuidIndex();
            m_session->rebuildCompositionSnapshot();
            if (const VideoSlice* s = m_session->findSlice(uuid.toStdString()))
                importer.registerSplitInsertUndo(uuid, s->startTimeUs, 0, 0);
        }
        return true;
    }
    const QString uuid = importer.addVideoSliceToTrack(assetPath, trackUuid, insertionMs, lane);
    if (uuid.isEmpty())
        return false;
    if (exactStartUs > 0)
        importer.setSliceStartUs(uuid, exactStartUs);
    if (gapCapUs >= 1) {
        if (rightAlignUs >= 1)
            importer.setPendingRightAlignAnchor(uuid, rightAlignUs);
        importer.setPendingGapCap(uuid, gapCapUs);
    }
    if (exactStartUs > 0)
        m_session->rebuildCompositionSnapshot();
    return true;
}

bool ClipEditController::insertBeforeClip(const QString& clipUuid, const QString& assetPath)
{
    if (!m_session->hasProject())
        return false;
    const auto target = unlockedTarget(
        *m_session, clipUuid.toStdString(), "insertBeforeClip", [this](const std::string& u) { return videoSliceOrTrackLocked(u, false); });
    if (!target)
        return false;
    ImportController& importer = *m_session->importController();
    const std::int64_t ts = target->start();
    const QString track = QString::fromStdString(target->trackUuid);
    if (target->onMain) {
        FlagScope gapStart(importer.batchStartsAtGapHead, target->slice.isGap);
        return doInsertAdjacent(importer, assetPath, track, ts / 1000, target->slice.laneIndex, 0, 0, 0);
    }
    const std::int64_t gap = target->prevEndUs == kNoPreviousEndUs ? ts : ts - target->prevEndUs;
    spdlog::info("insertBeforeClip: pip gap={}us targetStart={}us", gap, ts);
    FlagScope gapStart(importer.batchStartsAtGapHead, false);
    return doInsertAdjacent(importer, assetPath, track, ts / 1000, target->slice.laneIndex, gap, ts, ts);
}

bool ClipEditController::insertAfterClip(const QString& clipUuid, const QString& assetPath)
{
    if (!m_session->hasProject())
        return false;
    const auto target = unlockedTarget(
        *m_session, clipUuid.toStdString(), "insertAfterClip", [this](const std::string& u) { return videoSliceOrTrackLocked(u, false); });
    if (!target)
        return false;
    ImportController& importer = *m_session->importController();
    const std::int64_t te = target->end();
    const QString track = QString::fromStdString(target->trackUuid);
    if (!target->hasVideoTracks) {
        FlagScope gapStart(importer.batchStartsAtGapHead, false);
        return doInsertAdjacent(importer, assetPath, track, te / 1000, target->slice.laneIndex, 0, 0, te);
    }
    if (target->onMain || !target->trackKnown) {
        FlagScope gapStart(importer.batchStartsAtGapHead, importer.isAtMainTrackGapHead(te));
        return doInsertAdjacent(importer, assetPath, track, te / 1000, target->slice.laneIndex, 0, 0, te);
    }
    std::int64_t cap = 0;
    if (target->nextStartUs != kNoNextStartUs) {
        const std::int64_t gap = target->nextStartUs - te;
        spdlog::info("insertAfterClip: pip gap={}us targetEnd={}us", gap, te);
        cap = gap > 0 ? gap : 0;
    }
    FlagScope gapStart(importer.batchStartsAtGapHead, false);
    return doInsertAdjacent(importer, assetPath, track, te / 1000, target->slice.laneIndex, cap, 0, te);
}

bool ClipEditController::insertBeforeAfterBatch(const QString& clipUuid, const QStringList& assetPaths, bool isBefore)
{
    if (!m_session->hasProject() || assetPaths.isEmpty())
        return false;
    if (assetPaths.size() == 1)
        return isBefore ? insertBeforeClip(clipUuid, assetPaths.front())
                        : insertAfterClip(clipUuid, assetPaths.front());
    const auto target = unlockedTarget(
        *m_session, clipUuid.toStdString(), "insertBeforeAfterBatch", [this](const std::string& u) { return videoSliceOrTrackLocked(u, false); });
    if (!target)
        return false;
    if (!target->onMain) {
        bool any = false;
        for (const QString& path : assetPaths)
            any = (isBefore ? insertBeforeClip(clipUuid, path) : insertAfterClip(clipUuid, path)) || any;
        return any;
    }
    ImportController& importer = *m_session->importController();
    int videos = 0;
    int photos = 0;
    for (const QString& path : assetPaths) {
        if (isVideoPath(path))
            ++videos;
        else if (isImagePath(path))
            ++photos;
    }
    importer.beginInsertBatch(
        isBefore ? QStringLiteral("Insert Before") : QStringLiteral("Insert After"), videos, photos);
    const std::int64_t atUs = isBefore ? target->start() : target->end();
    const QString track = QString::fromStdString(target->trackUuid);
    const bool gapHead
        = isBefore ? target->slice.isGap : importer.isAtMainTrackGapHead(atUs) || importer.batchStartsAtGapHead;
    bool any = false;
    {
        FlagScope batch(importer.multiFileBatchActive, true);
        FlagScope gapStart(importer.batchStartsAtGapHead, gapHead);
        for (const QString& path : assetPaths) {
            if (isPhotoPath(path)) {
                const QString uuid = importer.addPhotoSliceToTrack(
                    path, track, atUs / 1000, target->slice.laneIndex, true, false, false);
                importer.addInsertBatchPhoto(uuid);
                any = !uuid.isEmpty() || any;
            } else {
                const QString uuid = importer.addVideoSliceToTrack(path, track, atUs / 1000, target->slice.laneIndex);
                importer.addInsertBatchVideo(uuid);
                any = !uuid.isEmpty() || any;
            }
        }
    }
    importer.finaliseBatchImport();
    m_session->emitUndoStateChanged();
    return any;
}

bool ClipEditController::insertAtCursorSplit(const QString& clipUuid, const QString& assetPath)
{
    if (!m_session->hasProject())
        return false;
    const std::string uuid = clipUuid.toStdString();
    const auto target = unlockedTarget(
        *m_session, uuid, "insertAtCursorSplit", [this](const std::string& u) { return videoSliceOrTrackLocked(u, false); });
    if (!target)
        return false;
    ImportController& importer = *m_session->importController();
    const std::int64_t p = m_session->playheadUs();
    const std::int64_t s = target->start();
    const std::int64_t e = target->end();
    if (target->slice.lockedInEditor && !target->slice.isGap && s < p && p < e) {
        spdlog::info("insertAtCursorSplit: '{}' is locked", uuid);
        return false;
    }
    const std::int32_t lane = target->slice.laneIndex;
    const QString track = QString::fromStdString(target->trackUuid);
    const bool overlay = !target->onMain;

    if (!target->slice.isGap && s < p && p < e) {
        std::int64_t cap = 0;
        if (overlay) {
            const bool hasNext = target->nextStartUs != kNoNextStartUs;
            cap = hasNext ? std::max<std::int64_t>(0, target->nextStartUs - e) : 0;
            spdlog::info("insertAtCursorSplit: pip split gap cap={}us (nextStart={}us targetEnd={}us playhead={}us)",
                cap, hasNext ? target->nextStartUs : -1, e, p);
        }
        m_session->beginMacro(QStringLiteral("Insert at Cursor"));
        if (!splitSingleSliceAt(uuid, p)) {
            m_session->endMacro();
            spdlog::warn("insertAtCursorSplit: split failed for '{}'", uuid);
            return false;
        }
        if (isPhotoPath(assetPath)) {
            // The photo's undo is recorded here, inside the macro, so that one step takes back
            // both the split and the insert (its import result then records nothing).
            const QString added = importer.addPhotoSliceToTrack(assetPath, track, p / 1000, lane, true, false, false);
            if (overlay && !added.isEmpty()) {
                std::int64_t d = 0;
                if (const VideoSlice* n = m_session->project()->findVideoSlice(added.toStdString()))
                    d = n->displayDurationUs;
                else
                    d = defaultPhotoLengthUs(m_session);
                if (cap > 0) {
                    importer.capInsertedSliceDuration(added, cap);
                    d = std::min(cap, d);
                }
                PageState& page = m_session->project()->currentState();
                for (VideoTrack& vt : page.videoTracks)
                    if (vt.uuid == target->trackUuid)
                        importer.pipSplitInsertSettle(vt, added.toStdString(), p, d, cap, 0);
                m_session->project()->recalculateDuration();
                m_session->rebuildUuidIndex();
                m_session->rebuildCompositionSnapshot();
                emit m_session->projectDurationMsChanged();
                emit m_session->durationMsChanged();
                importer.registerSplitInsertUndo(added, p, d, cap);
            } else if (!added.isEmpty()) {
                importer.registerSplitInsertUndo(added, 0, 0, 0);
            }
            m_session->endMacro();
            m_session->emitUndoStateChanged();
            return !added.isEmpty();
        }
        FlagScope cursor(importer.insertAtCursorSplitActive, !overlay);
        const QString added = importer.addVideoSliceToTrack(assetPath, track, p / 1000, lane);
        if (added.isEmpty()) {
            m_session->endMacro();
            return false;
        }
        if (overlay) {
            importer.markPipSplitInsert(added);
            if (cap > 0)
                importer.setPendingGapCap(added, cap);
        }
        // The importer records the video's undo and closes the macro when its result arrives.
        importer.markSplitInsertMacro(added);
        m_session->emitUndoStateChanged();
        return true;
    }

    const bool inGap = target->slice.isGap && s <= p && p < e;
    std::int64_t at = 0;
    if (inGap)
        at = p;
    else if (overlay)
        at = s;
    else if (playheadPastMainTrackEndUs() >= 0)
        at = p;
    else
        at = p < e ? s : e;
    const std::int32_t insertLane = overlay ? -1 : lane;
    FlagScope dropIntoGap(
        importer.insertAtCursorSplitActive, overlay ? false : (inGap && !importer.replaceFromCursorActive));
    const QString added = isPhotoPath(assetPath)
        ? importer.addPhotoSliceToTrack(assetPath, track, at / 1000, insertLane, false, false, false)
        : importer.addVideoSliceToTrack(assetPath, track, at / 1000, insertLane);
    return !added.isEmpty();
}

bool ClipEditController::insertAtCursorSplit(const QString& clipUuid, const QStringList& assetPaths)
{
    if (assetPaths.isEmpty() || !m_session->hasProject())
        return false;
    if (assetPaths.size() == 1)
        return insertAtCursorSplit(clipUuid, assetPaths.front());
    for (const QString& path : assetPaths)
        if (!isVideoPath(path) && !isImagePath(path)) {
            spdlog::warn("insertAtCursorSplit: unsupported asset type '{}'", path.toStdString());
            return false;
        }
    const std::string uuid = clipUuid.toStdString();
    const auto target = findTarget(*m_session, uuid);
    if (!target) {
        spdlog::warn("insertAtCursorSplit: uuid '{}' not found", uuid);
        return false;
    }
    if (!target->onMain)
        return insertAtCursorSplit(clipUuid, assetPaths.front());
    if (videoSliceOrTrackLocked(uuid, false)) {
        spdlog::info("insertAtCursorSplit: track of '{}' is locked", uuid);
        return false;
    }

    ImportController& importer = *m_session->importController();
    const std::int64_t p = m_session->playheadUs();
    const std::int64_t s = target->start();
    const std::int64_t e = target->end();
    const bool split = !target->slice.isGap && s < p && p < e;
    if (split && target->slice.lockedInEditor) {
        spdlog::info("insertAtCursorSplit: '{}' is locked", uuid);
        return false;
    }
    std::int64_t at = 0;
    if (split || (target->slice.isGap && s <= p && p < e))
        at = p;
    else if (playheadPastMainTrackEndUs() >= 0)
        at = p;
    else
        at = p < e ? s : e;

    int videos = 0;
    int photos = 0;
    for (const QString& path : assetPaths)
        isVideoPath(path) ? ++videos : ++photos;
    // The split and the files are one undo step: with a split the batch's entry joins the macro
    // that holds the split and closes it.
    if (split)
        m_session->beginMacro(QStringLiteral("Insert at Cursor"));
    if (split && !splitSingleSliceAt(uuid, p)) {
        m_session->endMacro();
        spdlog::warn("insertAtCursorSplit: split failed for '{}'", uuid);
        return false;
    }
    importer.beginInsertBatch(QStringLiteral("Insert at Cursor"), videos, photos, split);
    const QString track = QString::fromStdString(target->trackUuid);
    bool all = true;
    {
        FlagScope batch(importer.multiFileBatchActive, true);
        for (auto it = assetPaths.crbegin(); it != assetPaths.crend(); ++it) {
            const QString& path = *it;
            if (isImagePath(path)) {
                const QString added = importer.addPhotoSliceToTrack(
                    path, track, at / 1000, target->slice.laneIndex, true, false, false);
                importer.addInsertBatchPhoto(added);
                all = !added.isEmpty() && all;
            } else {
                const QString added = importer.addVideoSliceToTrack(path, track, at / 1000, target->slice.laneIndex);
                importer.addInsertBatchVideo(added);
                all = !added.isEmpty() && all;
            }
        }
    }
    importer.finaliseBatchImport();
    m_session->emitUndoStateChanged();
    return all;
}

QString ClipEditController::dropOverAsPip(const QString& clipUuid, const QString& assetPath)
{
    if (!m_session->hasProject())
        return {};
    const auto target = findTarget(*m_session, clipUuid.toStdString());
    if (!target) {
        spdlog::warn("dropOverAsPip: uuid '{}' not found", clipUuid.toStdString());
        return {};
    }
    QString track = QString::fromStdString(target->trackUuid);
    if (target->onMain) {
        const std::vector<VideoTrack*> tracks = m_session->videoTracks();
        if (tracks.size() >= 2) {
            track = QString::fromStdString(tracks[1]->uuid);
        } else {
            track = addVideoTrack();
            if (track.isEmpty()) {
                spdlog::warn("dropOverAsPip: addVideoTrack failed");
                return {};
            }
        }
    }
    ImportController& importer = *m_session->importController();
    const qint64 at = m_session->playheadMs();
    return isPhotoPath(assetPath) ? importer.addPhotoSliceToTrack(assetPath, track, at, -1)
                                  : importer.addVideoSliceToTrack(assetPath, track, at, -1);
}

QString ClipEditController::resolveDropTargetClipUuid() const
{
    if (!m_session->hasProject())
        return {};
    const QString selected = m_session->selectedClipId();
    if (!selected.isEmpty() && m_session->findSlice(selected.toStdString()))
        return selected;
    const QString trim = m_session->trimClipId();
    if (!trim.isEmpty())
        return trim;
    const QString under = m_session->mainTrackSliceUuidAtPlayhead();
    if (!under.isEmpty())
        return under;
    const PageState& page = m_session->project()->currentState();
    if (page.videoTracks.empty())
        return {};
    const VideoSlice* last = nullptr;
    for (const VideoSlice& s : page.videoTracks.front().items)
        if (!last || s.startTimeUs + s.displayDurationUs > last->startTimeUs + last->displayDurationUs)
            last = &s;
    return last ? QString::fromStdString(last->uuid) : QString();
}

QList<bool> ClipEditController::dropDestinationAvailability(
    const QString& clipUuid, const QStringList& mediaPaths) const
{
    QList<bool> out(6, false);
    if (!m_session->hasProject())
        return out;
    const auto target = findTarget(*m_session, clipUuid.toStdString());
    if (!target)
        return out;
    const std::int64_t p = m_session->playheadUs();
    DropAvailability open = computeDropDestinations(target->onMain, p, target->start(), target->end(),
        target->prevEndUs, target->nextStartUs, static_cast<int>(mediaPaths.size()), target->slice.isGap);
    auto& replace = open[static_cast<std::size_t>(DropDestination::Replace)];
    if (replace && mediaPaths.size() == 1 && m_session->project()->mainTrackPolicy() == MainTrackPolicy::ProManual
        && target->trackKnown && target->onMain && target->slice.mediaInfo.type != media_type::Photo) {
        const ReplacementAssetInfo info = kx::probeReplacementAsset(mediaPaths.front());
        const std::int64_t window = target->slice.sourceEndUs() - target->slice.beginUs;
        if (info.ok && !info.isImage && info.durationUs < window)
            replace = false;
    }
    for (std::size_t i = 0; i < open.size(); ++i)
        out[static_cast<qsizetype>(i)] = open[i];
    return out;
}

} // namespace kx
