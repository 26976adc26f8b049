// Where an imported slice lands: the main-track policy (quick, pro with and without auto ripple),
// the insertion time, the main-track gaps (fill, split, a gap behind the end), the ripple insert,
// and the corrections applied when an insert at the cursor split learns its real length.

#include "session/ImportController.h"

#include "project/page/GapHelpers.h"
#include "project/page/GapSlices.h"
#include "project/project/Project.h"
#include "session/EditorSession.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdlib>

namespace kx {

namespace {

const char* policyName(MainTrackPolicy p)
{
    return p == MainTrackPolicy::ProManual ? "Pro/AutoRipple-off" : "Pro/AutoRipple-on";
}

std::int64_t endOf(const VideoSlice& s)
{
    return s.startTimeUs + s.displayDurationUs;
}

bool snapsTo(const VideoSlice& s)
{
    const std::int32_t type = s.mediaInfo.type;
    return s.isGap || type == media_type::Video || type == media_type::Photo;
}

} // namespace

std::int64_t clampOverlayStartToMainEnd(
    bool subTrackExtensionEnabled, const PageState& page, std::int64_t startUs, std::int64_t lengthUs)
{
    const std::int64_t mainEnd = page.mainTrackEndUs();
    if (subTrackExtensionEnabled || mainEnd <= 0 || startUs + lengthUs <= mainEnd)
        return startUs;
    return std::max<std::int64_t>(0, mainEnd - lengthUs);
}

bool ImportController::isMainTrack(const std::string& trackUuid) const
{
    const PageState* p = page();
    return p && p->isMainTrackUuid(trackUuid);
}

// ---- Predicates ----

bool ImportController::canFillMainTrackGap(const std::string& trackUuid, std::int64_t atUs) const
{
    if (batchStartsAtGapHead)
        return false;
    const Project* project = openProject();
    if (!project)
        return false;
    if (project->mainTrackPolicy() == MainTrackPolicy::Quick && !replaceFromCursorActive)
        return false;
    if (!isMainTrack(trackUuid))
        return false;
    return gapIndexNear(project->currentState().videoTracks.front().items, atUs) >= 0;
}

bool ImportController::canSplitMainTrackGap(const std::string& trackUuid, std::int64_t atUs) const
{
    const Project* project = openProject();
    if (!insertAtCursorSplitActive || !project || project->mainTrackPolicy() != MainTrackPolicy::Quick)
        return false;
    if (!isMainTrack(trackUuid))
        return false;
    return gapIndexAt(project->currentState().videoTracks.front().items, atUs) >= 0;
}

bool ImportController::isPastMainTrackEnd(const std::string& trackUuid, std::int64_t atUs) const
{
    const Project* project = openProject();
    if (!project || project->mainTrackPolicy() == MainTrackPolicy::Quick)
        return false;
    const PageState& p = project->currentState();
    if (p.videoTracks.empty())
        return atUs > kSameTimeToleranceUs;
    if (!p.isMainTrackUuid(trackUuid))
        return false;
    return p.mainTrackEndUs() + kSameTimeToleranceUs < atUs;
}

bool ImportController::usesExactInsertionPoint(const std::string& trackUuid, std::int64_t atUs) const
{
    return canFillMainTrackGap(trackUuid, atUs) || isPastMainTrackEnd(trackUuid, atUs)
        || canSplitMainTrackGap(trackUuid, atUs);
}

bool ImportController::isAtMainTrackGapHead(std::int64_t atUs) const
{
    const PageState* p = page();
    return p && p->hasMainTrack() && isGapStartAfterClip(p->videoTracks.front().items, atUs);
}

// ---- Insertion time ----

namespace {

std::int64_t snapInsertionPoint(const PageState& page, const std::string& trackUuid, std::int64_t t)
{
    const VideoTrack* track = nullptr;
    if (!page.videoTracks.empty()) {
        if (trackUuid.empty())
            track = &page.videoTracks.front();
        for (const VideoTrack& vt : page.videoTracks)
            if (!track && vt.uuid == trackUuid)
                track = &vt;
    }
    if (!track)
        return t;
    const bool main = track == &page.videoTracks.front();
    std::int64_t best = main ? std::numeric_limits<std::int64_t>::max() : kSameTimeToleranceUs;
    std::int64_t result = t;
    for (const VideoSlice& s : track->items) {
        if (!snapsTo(s))
            continue;
        const std::int64_t ds = std::llabs(t - s.startTimeUs);
        const std::int64_t de = std::llabs(t - endOf(s));
        if (de < ds && de < best) {
            result = endOf(s);
            best = de;
        } else if (ds < best) {
            result = s.startTimeUs;
            best = std::min(ds, best);
        }
    }
    return result;
}

} // namespace

std::int64_t ImportController::resolveInsertionUs(const std::string& trackUuid, std::int64_t atUs) const
{
    const PageState* p = page();
    if (canFillMainTrackGap(trackUuid, atUs)) {
        const auto& items = p->videoTracks.front().items;
        const int g = gapIndexNear(items, atUs);
        return std::max(atUs, items[static_cast<std::size_t>(g)].startTimeUs);
    }
    if (usesExactInsertionPoint(trackUuid, atUs) || !p)
        return atUs;
    return snapInsertionPoint(*p, trackUuid, atUs);
}

// ---- Ripple insert ----

void ImportController::rippleTrackSlices(const std::string& trackUuid, std::int64_t atUs, std::int64_t deltaUs)
{
    if (PageState* p = page())
        p->shiftTrackSlicesFrom(trackUuid, atUs, deltaUs);
}

void ImportController::rippleLinkedLayers(std::int64_t atUs, std::int64_t deltaUs)
{
    if (PageState* p = page())
        p->rippleItemsFrom(atUs, deltaUs);
}

void ImportController::linkLayerRipple(bool trackIsMain, std::int64_t atUs, std::int64_t deltaUs)
{
    if (!trackIsMain || !m_session->linkLayersEnabled())
        return;
    rippleLinkedLayers(atUs, deltaUs);
    emit m_session->clipChanged(m_session->currentPageId(), -1, -1, QString());
}

void ImportController::placeSliceAt(VideoSlice& slice, std::int64_t atUs, const std::string& trackUuid)
{
    const std::int64_t d = slice.displayDurationUs;
    rippleTrackSlices(trackUuid, atUs, d);
    slice.startTimeUs = atUs;
    if (m_session->linkLayersEnabled() && isMainTrack(trackUuid))
        rippleLinkedLayers(atUs, d);
    emit m_session->clipChanged(m_session->currentPageId(), -1, -2, QString::fromStdString(trackUuid));
    spdlog::info("addVideoSlice: placed at {}us on track '{}', shifted later slices by {}us", atUs, trackUuid, d);
}

void ImportController::placeImportSliceAt(VideoSlice& slice, std::int64_t t, const std::string& trackUuid)
{
    Project* project = openProject();
    if (!project) {
        placeSliceAt(slice, t, trackUuid);
        return;
    }
    PageState& p = project->currentState();
    const MainTrackPolicy policy = project->mainTrackPolicy();
    const bool mainExists = p.hasMainTrack();
    const bool targetMain = mainExists && p.isMainTrackUuid(trackUuid);
    std::int64_t b = t;

    if (insertAtCursorSplitActive && policy == MainTrackPolicy::Quick && targetMain
        && gapIndexAt(p.videoTracks.front().items, t) >= 0) {
        // 1. Gap split at the cursor.
        auto& items = p.videoTracks.front().items;
        const int gi = gapIndexAt(items, t);
        VideoSlice& g = items[static_cast<std::size_t>(gi)];
        const std::int64_t head = t - g.startTimeUs;
        if (head < kMinGapUs) {
            b = g.startTimeUs;
        } else {
            const std::int64_t rest = endOf(g) - t;
            setGapLength(g, head);
            if (rest >= kMinGapUs)
                items.insert(items.begin() + gi + 1, makeGapSlice(t, rest, project->blankImagePath));
        }
    } else if (multiFileBatchActive && canFillMainTrackGap(trackUuid, t)) {
        // 2. Batch gap fill: the gap keeps its head; its rest goes behind the batch's slices.
        auto& items = p.videoTracks.front().items;
        const int gi = gapIndexNear(items, t);
        VideoSlice& g = items[static_cast<std::size_t>(gi)];
        m_batchGapFillUuids.push_back(slice.uuid);
        const std::int64_t head = t - g.startTimeUs;
        if (head > kSameTimeToleranceUs) {
            const std::int64_t gEnd = endOf(g);
            setGapLength(g, head);
            items.push_back(makeGapSlice(t, gEnd - t, project->blankImagePath));
        }
    } else if (canFillMainTrackGap(trackUuid, t)) {
        // 3. Single gap fill.
        auto& items = p.videoTracks.front().items;
        const int gi = gapIndexNear(items, t);
        const std::int64_t gStart = items[static_cast<std::size_t>(gi)].startTimeUs;
        const std::int64_t gEnd = endOf(items[static_cast<std::size_t>(gi)]);
        const int mode = toInt(policy);
        GapFit fit = fitIntoGap(items, gi, t, slice.displayDurationUs, mode);
        bool fill = true;
        if (fit.tooShort) {
            b = std::max(gStart, gEnd - kMinGapUs);
            fit = fitIntoGap(items, gi, b, slice.displayDurationUs, mode);
            fill = !fit.tooShort;
        }
        if (fill) {
            rememberGapFollower(slice.uuid, p, gEnd);
            if (policy == MainTrackPolicy::ProManual)
                m_gapCapByUuid[slice.uuid] = gEnd - b;
            slice.displayDurationUs = fit.lengthUs;
            const std::int64_t c = takeFromGap(items, gi, b, slice.displayDurationUs, project->blankImagePath);
            if (m_session->linkLayersEnabled())
                rippleLinkedLayers(b, -c);
            if (policy != MainTrackPolicy::ProManual)
                m_gapChunkByUuid[slice.uuid] = c;
            m_gapPlacedUuids.insert(slice.uuid);
            spdlog::info("placeImportSliceAt: '{}' dropped into a main-track Gap at {}us (chunk={}us, policy={})",
                slice.uuid, b, c, policyName(policy));
        }
    }

    if (isPastMainTrackEnd(trackUuid, t)) {
        // 4. A gap from the main-track end up to the drop time.
        p.ensureDefaultTracks();
        const std::int64_t e = p.mainTrackEndUs();
        p.videoTracks.front().items.push_back(makeGapSlice(e, t - e, project->blankImagePath));
        if (!multiFileBatchActive) {
            m_gapPlacedUuids.insert(slice.uuid);
            m_gapFollowerByUuid[slice.uuid] = {};
        }
        spdlog::info("placeImportSliceAt: '{}' dropped past the main-track end: Gap {}us -> {}us", slice.uuid, e, t);
    }

    placeSliceAt(slice, b, trackUuid);
}

void ImportController::rememberGapFollower(const std::string& uuid, const PageState& page, std::int64_t fromUs)
{
    std::pair<std::string, std::int64_t> follower;
    std::int64_t best = std::numeric_limits<std::int64_t>::max();
    for (const VideoSlice& s : page.videoTracks.front().items)
        if (!s.isGap && s.startTimeUs >= fromUs - kSameTimeToleranceUs && s.startTimeUs < best) {
            best = s.startTimeUs;
            follower = { s.uuid, s.startTimeUs };
        }
    m_gapFollowerByUuid[uuid] = follower;
}

// ---- Corrections after an insert at the cursor split ----

void ImportController::capInsertedSliceDuration(const QString& sliceUuid, std::int64_t capUs)
{
    const std::string uuid = sliceUuid.toStdString();
    PageState* p = page();
    if (uuid.empty() || capUs <= 0 || !p)
        return;
    VideoSlice* slice = nullptr;
    for (VideoTrack& t : p->videoTracks)
        for (VideoSlice& s : t.items)
            if (!slice && s.uuid == uuid)
                slice = &s;
    if (!slice)
        return;
    if (capUs < slice->displayDurationUs) {
        spdlog::info("capInsertedSliceDuration: clamp {}us -> {}us ({})", slice->displayDurationUs, capUs, uuid);
        slice->displayDurationUs = capUs;
        emit m_session->projectChanged();
    }
    const auto anchor = m_rightAlignAnchorByUuid.find(uuid);
    if (anchor != m_rightAlignAnchorByUuid.end()) {
        slice->startTimeUs = anchor->second - slice->displayDurationUs;
        spdlog::info("capInsertedSliceDuration: right-align start={}us (anchor={}us dur={}us)", slice->startTimeUs,
            anchor->second, slice->displayDurationUs);
        m_rightAlignAnchorByUuid.erase(anchor);
        emit m_session->projectChanged();
    }
}

std::int64_t ImportController::pipSplitInsertSettle(VideoTrack& track, const std::string& newUuid,
    std::int64_t insertionUs, std::int64_t effectiveDurUs, std::int64_t gapCapUs, std::int64_t prevRippledUs)
{
    PageState* p = page();
    if (!p)
        return prevRippledUs;
    const std::int64_t delta = effectiveDurUs - prevRippledUs;
    if (delta == 0)
        return prevRippledUs;
    const std::int64_t settle = insertionUs + prevRippledUs;
    const QString pageId = m_session->currentPageId();
    const QString trackId = QString::fromStdString(track.uuid);
    for (std::size_t row = 0; row < track.items.size(); ++row) {
        VideoSlice& s = track.items[row];
        if (s.uuid == newUuid || s.startTimeUs < settle)
            continue;
        if (gapCapUs > 0 && s.startTimeUs >= insertionUs + gapCapUs)
            continue;
        s.startTimeUs += delta;
        emit m_session->clipChanged(pageId, static_cast<int>(row), -1, trackId);
    }
    if (gapCapUs <= 0) {
        for (AudioTrack& at : p->audioTracks)
            for (MusicItem& m : at.items)
                if (m.startTimeUs >= settle)
                    m.startTimeUs += delta;
        for (SubtitleTrack& st : p->subtitleTracks)
            for (SubtitleItem& item : st.items) {
                if (item.startTimeUs >= settle) {
                    item.startTimeUs += delta;
                    item.endTimeUs += delta;
                } else if (item.endTimeUs > settle) {
                    item.endTimeUs += delta;
                }
            }
    }
    spdlog::info("pipSplitInsertSettle: track={:.8} newUuid={:.8} insertionUs={} effectiveDur={} gapCap={} "
                 "prevRippled={} delta={}",
        track.uuid, newUuid, insertionUs, effectiveDurUs, gapCapUs, prevRippledUs, delta);
    return effectiveDurUs;
}

void ImportController::resolvePipSliceLane(VideoTrack* track, VideoSlice& slice)
{
    const PageState* p = page();
    if (!track || !p)
        return;
    if (!p->videoTracks.empty() && (track->uuid.empty() || track->uuid == p->videoTracks.front().uuid))
        return;
    const std::int64_t start = slice.startTimeUs;
    const std::int64_t end = start + slice.displayDurationUs;
    if (end <= start)
        return;
    const int lane = track->findFreeLane(start, end, slice.uuid);
    if (lane != slice.laneIndex) {
        spdlog::info("resolvePipSliceLane: pip slice {} lane {} -> {} (real-dur span [{}us,{}us) re-resolved "
                     "against siblings)",
            slice.uuid, slice.laneIndex, lane, start, end);
        slice.laneIndex = lane;
    }
}

// ---- Pending values handed over by the clip editor ----

void ImportController::setPendingGapCap(const QString& uuid, std::int64_t capUs)
{
    if (!uuid.isEmpty() && capUs > 0)
        m_gapCapByUuid[uuid.toStdString()] = capUs;
}

void ImportController::setPendingRightAlignAnchor(const QString& uuid, std::int64_t anchorUs)
{
    if (!uuid.isEmpty() && anchorUs > 0)
        m_rightAlignAnchorByUuid[uuid.toStdString()] = anchorUs;
}

void ImportController::markPipSplitInsert(const QString& uuid)
{
    if (!uuid.isEmpty())
        m_pipSplitInsertUuids.insert(uuid.toStdString());
}

void ImportController::markSplitInsertMacro(const QString& uuid)
{
    if (!uuid.isEmpty())
        m_splitInsertMacroUuids.insert(uuid.toStdString());
}

void ImportController::setSliceStartUs(const QString& uuid, std::int64_t startUs)
{
    PageState* p = page();
    if (uuid.isEmpty() || !p)
        return;
    const std::string id = uuid.toStdString();
    for (VideoTrack& t : p->videoTracks)
        for (VideoSlice& s : t.items)
            if (s.uuid == id) {
                s.startTimeUs = startUs;
                return;
            }
}

void ImportController::registerSplitInsertUndo(
    const QString& uuid, std::int64_t startUs, std::int64_t durUs, std::int64_t gapCapUs)
{
    PageState* p = page();
    if (uuid.isEmpty() || !p)
        return;
    int row = -1;
    VideoTrack* track = EditorSession::findVideoSliceTrack(*p, uuid.toStdString(), {}, &row);
    if (!track || row < 0)
        return;
    m_session->registerInsertedClipUndo(
        track->items[static_cast<std::size_t>(row)], track->uuid, row, true, startUs, durUs, gapCapUs);
}

std::int64_t ImportController::gapCapOf(const std::string& uuid) const
{
    const auto it = m_gapCapByUuid.find(uuid);
    return it == m_gapCapByUuid.end() ? 0 : it->second;
}

std::int64_t ImportController::gapChunkOf(const std::string& uuid) const
{
    const auto it = m_gapChunkByUuid.find(uuid);
    return it == m_gapChunkByUuid.end() ? 0 : it->second;
}

} // namespace kx
