#include "project/storage/PageStateJson.h"

#include "project/model/ReadDefaults.h"
#include "project/package/MobilePageJson.h"
#include "project/storage/JsonFields.h"
#include "project/storage/MusicItemJson.h"
#include "project/storage/SubtitleItemJson.h"
#include "project/storage/TransitionJson.h"
#include "project/storage/VideoSliceJson.h"

#include <spdlog/spdlog.h>

namespace kx {

using namespace jsonfield;

namespace {

template <typename Track> void readTrack(const Json& j, Track& t)
{
    t = Track {};
    if (!j.is_object())
        return;
    t.uuid = stringOr(j, "uuid");
    t.zOrder = int32Or(j, "zOrder", 0);
    t.muted = boolOr(j, "muted", false);
    t.locked = boolOr(j, "locked", false);
    if (const Json* items = arrayMember(j, "items")) {
        t.items.reserve(items->size());
        for (const Json& e : *items) {
            typename decltype(t.items)::value_type item;
            from_json(e, item);
            t.items.push_back(std::move(item));
        }
    }
}

template <typename Track> void writeTrack(Json& j, const Track& t)
{
    j = Json::object();
    j["uuid"] = t.uuid;
    j["zOrder"] = t.zOrder;
    j["muted"] = t.muted;
    j["locked"] = t.locked;
    Json items = Json::array();
    for (const auto& item : t.items) {
        Json e;
        to_json(e, item);
        items.push_back(std::move(e));
    }
    j["items"] = std::move(items);
}

template <typename Track> std::vector<Track> readTrackList(const Json& list)
{
    std::vector<Track> tracks;
    tracks.reserve(list.size());
    for (const Json& e : list) {
        Track t;
        from_json(e, t);
        tracks.push_back(std::move(t));
    }
    return tracks;
}

template <typename Track> Json trackListJson(const std::vector<Track>& tracks)
{
    Json list = Json::array();
    for (const Track& t : tracks) {
        Json e;
        to_json(e, t);
        list.push_back(std::move(e));
    }
    return list;
}

std::int64_t roundUpToEven(std::int64_t v)
{
    return (v % 2 != 0) ? v + 1 : v;
}

void applyCanvasMinimum(PageState& p)
{
    const std::int64_t w = p.renderRatioWidth;
    const std::int64_t h = p.renderRatioHeight;
    if (w <= 0 || h <= 0 || std::min(w, h) >= kMinCanvasShortSide)
        return;
    std::int64_t newW = 0, newH = 0;
    if (w > h) {
        newH = kMinCanvasShortSide;
        newW = (w * kMinCanvasShortSide + h / 2) / h;
    } else {
        newW = kMinCanvasShortSide;
        newH = (h * kMinCanvasShortSide + w / 2) / w;
    }
    newW = roundUpToEven(newW);
    newH = roundUpToEven(newH);
    // A sliver canvas (say 2147483647 x 1) cannot be scaled within the integer range; keep the
    // largest size that fits rather than wrapping around.
    newW = std::min<std::int64_t>(newW, INT32_MAX - 1);
    newH = std::min<std::int64_t>(newH, INT32_MAX - 1);
    SPDLOG_INFO("Serialization: canvas {}x{} below min {}px; scaled to {}x{}", w, h, kMinCanvasShortSide, newW, newH);
    p.renderRatioWidth = static_cast<std::int32_t>(newW);
    p.renderRatioHeight = static_cast<std::int32_t>(newH);
}

// Older documents kept photo overlays in a separate "photoTracks" list.
void mergePhotoTracksIntoVideoTracks(PageState& p, const Json& j)
{
    const Json* photoList = arrayMember(j, "photoTracks");
    if (!photoList)
        return;
    std::vector<VideoTrack> photoTracks = readTrackList<VideoTrack>(*photoList);
    if (photoTracks.empty())
        return;
    std::size_t merged = 0;
    for (std::size_t i = 0; i < photoTracks.size(); ++i) {
        VideoTrack& photo = photoTracks[i];
        if (photo.items.empty())
            continue;
        if (i == 0) {
            // The first photo lane goes to the first overlay lane. A document without a main
            // lane gets an empty one first, so the slices never land on the main track.
            if (p.videoTracks.empty())
                p.videoTracks.emplace_back();
            if (p.videoTracks.size() < 2) {
                VideoTrack lane;
                lane.uuid = photo.uuid;
                lane.zOrder = photo.zOrder;
                p.videoTracks.push_back(std::move(lane));
            }
            auto& target = p.videoTracks[1].items;
            target.insert(target.end(), photo.items.begin(), photo.items.end());
            merged += photo.items.size();
            continue;
        }
        VideoTrack* match = nullptr;
        if (!photo.uuid.empty()) {
            for (VideoTrack& lane : p.videoTracks) {
                if (lane.uuid == photo.uuid) {
                    match = &lane;
                    break;
                }
            }
        }
        merged += photo.items.size();
        if (match)
            match->items.insert(match->items.end(), photo.items.begin(), photo.items.end());
        else
            p.videoTracks.push_back(std::move(photo));
    }
    SPDLOG_INFO("Serialization: merged {} legacy photoTracks item(s) into videoTracks (now {} video lane(s))", merged,
        p.videoTracks.size());
}

} // namespace

void from_json(const nlohmann::json& j, VideoTrack& t)
{
    readTrack(j, t);
}
void to_json(nlohmann::json& j, const VideoTrack& t)
{
    writeTrack(j, t);
}
void from_json(const nlohmann::json& j, AudioTrack& t)
{
    readTrack(j, t);
}
void to_json(nlohmann::json& j, const AudioTrack& t)
{
    writeTrack(j, t);
}
void from_json(const nlohmann::json& j, SubtitleTrack& t)
{
    readTrack(j, t);
}
void to_json(nlohmann::json& j, const SubtitleTrack& t)
{
    writeTrack(j, t);
}

void from_json(const nlohmann::json& j, PageState& p)
{
    p.version = int32Or(j, "version", 1);
    p.createVersion = int32Or(j, "createVersion", 1);
    p.clientType = int32Or(j, "clientType", 5);
    p.mDurationMs = int64Or(j, "mDurationMs", 0);
    p.mCursorTimeMs = int64Or(j, "mCursorTimeMs", 0);
    p.mCursorProgress = doubleOr(j, "mCursorProgress", 0.0);
    p.mCursorSection = int32Or(j, "mCursorSection", 0);
    p.mActionType = int32Or(j, "mActionType", 0);
    p.mActionTargetType = int32Or(j, "mActionTargetType", 0);
    p.mFrameType = int32Or(j, "mFrameType", 2000);
    p.renderRatioWidth = int32Or(j, "renderRatioWidth", read_default::kPageCanvasWidth);
    p.renderRatioHeight = int32Or(j, "renderRatioHeight", read_default::kPageCanvasHeight);
    applyCanvasMinimum(p);
    p.lockingRenderRatioSize = boolOr(j, "lockingRenderRatioSize", false);
    p.playbackSizeW = int32Or(j, "playbackSizeW", 0);
    p.playbackSizeH = int32Or(j, "playbackSizeH", 0);
    p.dpr = doubleOr(j, "dpr", 1.0);
    p.hideFullEditEntry = boolOr(j, "hideFullEditEntry", false);
    p.fillCropMode = int32Or(j, "fillCropMode", 0);
    p.fillKeepAudioOfUserVideo = boolOr(j, "fillKeepAudioOfUserVideo", false);
    p.fillDisableChangeFrame = boolOr(j, "fillDisableChangeFrame", false);
    p.mainVideoEmbeddedAudioMuted = boolOr(j, "mainVideoEmbeddedAudioMuted", false);
    p.timelineZoomPxPerMs = doubleOr(j, "timelineZoomPxPerMs", 0.0);
    if (const Json* v = member(j, "headTransition"))
        from_json(*v, p.headTransition);
    if (const Json* v = member(j, "tailTransition"))
        from_json(*v, p.tailTransition);
    if (const Json* v = arrayMember(j, "videoTracks"))
        p.videoTracks = readTrackList<VideoTrack>(*v);
    if (const Json* v = arrayMember(j, "audioTracks"))
        p.audioTracks = readTrackList<AudioTrack>(*v);
    if (const Json* v = arrayMember(j, "subtitleTracks"))
        p.subtitleTracks = readTrackList<SubtitleTrack>(*v);
    mergePhotoTracksIntoVideoTracks(p, j);
}

void to_json(nlohmann::json& j, const PageState& p)
{
    j = nlohmann::json::object();
    j["version"] = p.version;
    j["createVersion"] = p.createVersion;
    j["clientType"] = p.clientType;
    j["mDurationMs"] = p.mDurationMs;
    j["mCursorTimeMs"] = p.mCursorTimeMs;
    j["mCursorProgress"] = p.mCursorProgress;
    j["mCursorSection"] = p.mCursorSection;
    j["mActionType"] = p.mActionType;
    j["mActionTargetType"] = p.mActionTargetType;
    j["mFrameType"] = p.mFrameType;
    j["renderRatioWidth"] = p.renderRatioWidth;
    j["renderRatioHeight"] = p.renderRatioHeight;
    j["lockingRenderRatioSize"] = p.lockingRenderRatioSize;
    j["hideFullEditEntry"] = p.hideFullEditEntry;
    j["fillCropMode"] = p.fillCropMode;
    j["fillKeepAudioOfUserVideo"] = p.fillKeepAudioOfUserVideo;
    j["fillDisableChangeFrame"] = p.fillDisableChangeFrame;
    j["mainVideoEmbeddedAudioMuted"] = p.mainVideoEmbeddedAudioMuted;
    j["timelineZoomPxPerMs"] = p.timelineZoomPxPerMs;
    j["headTransition"] = p.headTransition;
    j["tailTransition"] = p.tailTransition;
    j["videoTracks"] = trackListJson(p.videoTracks);
    j["audioTracks"] = trackListJson(p.audioTracks);
    j["subtitleTracks"] = trackListJson(p.subtitleTracks);
    if (p.playbackSizeW > 0 && p.playbackSizeH > 0) {
        j["playbackSizeW"] = p.playbackSizeW;
        j["playbackSizeH"] = p.playbackSizeH;
    }
    if (p.dpr != 1.0)
        j["dpr"] = p.dpr;

    // One file serves both forms: the mobile keys go beside the desktop ones, which win.
    Json mobile = toMobilePageJson(p);
    for (auto it = mobile.begin(); it != mobile.end(); ++it) {
        if (!j.contains(it.key()))
            j[it.key()] = std::move(it.value());
    }
}

} // namespace kx
