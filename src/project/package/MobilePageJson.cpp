#include "project/package/MobilePageJson.h"

#include "project/model/CoverModel.h"
#include "project/storage/MusicItemJson.h"
#include "project/storage/ProjectDocumentsJson.h"
#include "project/storage/SubtitleItemJson.h"
#include "project/storage/TransitionJson.h"
#include "project/storage/VideoSliceJson.h"

namespace kx {

using Json = nlohmann::json;

Json toMobilePageJson(const PageState& page)
{
    Json j = Json::object();
    j["version"] = page.version;
    j["createVersion"] = page.createVersion;
    j["clientType"] = page.clientType;
    j["mDurationMs"] = page.mDurationMs;
    j["mCursorTimeMs"] = page.mCursorTimeMs;
    j["mCursorProgress"] = page.mCursorProgress;
    j["mCursorSection"] = page.mCursorSection;
    j["mFrameType"] = page.mFrameType;
    j["renderRatioWidth"] = page.renderRatioWidth;
    j["renderRatioHeight"] = page.renderRatioHeight;
    j["lockingRenderRatioSize"] = page.lockingRenderRatioSize;
    if (page.playbackSizeW > 0 && page.playbackSizeH > 0) {
        Json size = Json::object();
        size["w"] = page.playbackSizeW;
        size["h"] = page.playbackSizeH;
        j["playbackSize"] = std::move(size);
    }
    if (page.dpr != 1.0)
        j["DPR"] = page.dpr;
    j["hideFullEditEntry"] = page.hideFullEditEntry;
    j["mActionType"] = page.mActionType;
    j["mActionTargetType"] = page.mActionTargetType;
    j["muteMainTracks"] = page.mainVideoEmbeddedAudioMuted;
    j["fillCropMode"] = page.fillCropMode;
    j["fillKeepAudioOfUserVideo"] = page.fillKeepAudioOfUserVideo;
    j["fillDisableChangeFrame"] = page.fillDisableChangeFrame;
    if (!page.headTransition.isNone())
        j["headTransition"] = page.headTransition;
    if (!page.tailTransition.isNone())
        j["tailTransition"] = page.tailTransition;
    j["coverModel"] = CoverModel {};

    Json videoSlices = Json::array();
    Json stickers = Json::array();
    for (std::size_t t = 0; t < page.videoTracks.size(); ++t) {
        Json& list = t == 0 ? videoSlices : stickers;
        for (const VideoSlice& s : page.videoTracks[t].items)
            list.push_back(s);
    }
    Json music = Json::array();
    for (const AudioTrack& track : page.audioTracks) {
        for (const MusicItem& m : track.items)
            music.push_back(m);
    }
    Json subtitles = Json::array();
    for (const SubtitleTrack& track : page.subtitleTracks) {
        for (const SubtitleItem& s : track.items)
            subtitles.push_back(s);
    }
    j["mVideoSlices"] = std::move(videoSlices);
    j["mStickerItems"] = std::move(stickers);
    j["mMusicItems"] = std::move(music);
    j["mSubtitleItems"] = std::move(subtitles);
    return j;
}

} // namespace kx
