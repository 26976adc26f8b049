// Video slices, text items, music items, voice changes and text-to-speech records.
#include "FullPageFixture.h"
#include "support/LogCapture.h"

#include "project/storage/Serialization.h"
#include "utils/json/ProjectPaths.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

using Json = nlohmann::json;

template <typename T> T read(const Json& j)
{
    T value {};
    from_json(j, value);
    return value;
}

template <typename T> Json write(const T& value)
{
    Json j;
    to_json(j, value);
    return j;
}

// ---- Video slice ----

TEST(VideoSliceJson, EmptyObjectReadsDefaultsAndWritesTheAlwaysKeys)
{
    const VideoSlice s = read<VideoSlice>(Json::object());
    EXPECT_EQ(s, VideoSlice {});
    EXPECT_EQ(s.scaleMode, 1001);
    EXPECT_EQ(s.borderColor, 0xFFFFFFFFu);
    EXPECT_EQ(s.mZoomType, 1000);
    const Json j = write(s);
    EXPECT_EQ(j.size(), 39u);
    EXPECT_EQ(j.at("borderColor").type(), Json::value_t::number_unsigned);
}

TEST(VideoSliceJson, OpaqueBlobs)
{
    for (const Json& v : { Json(nullptr), Json(""), Json::object(), Json::array() }) {
        const VideoSlice s = read<VideoSlice>(Json { { "svgColorMap", v } });
        EXPECT_TRUE(s.svgColorMap.empty()) << v.dump();
        EXPECT_FALSE(write(s).contains("svgColorMap"));
    }
    EXPECT_EQ(write(read<VideoSlice>(Json { { "videoSRParams", "text" } })).at("videoSRParams"), "text");
    EXPECT_EQ(write(read<VideoSlice>(Json { { "videoSRParams", 5 } })).at("videoSRParams"), 5);

    test::LogCapture log;
    VideoSlice bad;
    bad.svgEditorInfo = "{broken";
    EXPECT_FALSE(write(bad).contains("svgEditorInfo"));
    EXPECT_TRUE(log.contains("Serialization: opaque blob 'svgEditorInfo' has malformed JSON"));
}

TEST(VideoSliceJson, MagnifierMosaicAndFrameImageFollowTheMediaType)
{
    const Json magnifier = { { "uuid", "m" }, { "maskSVGContent", "<svg/>" }, { "vendor", 1 } };
    VideoSlice video = read<VideoSlice>(Json { { "mediaInfo", { { "type", 1000 } } }, { "magnifier", magnifier } });
    EXPECT_EQ(write(video).at("magnifier"), magnifier);
    VideoSlice lens = read<VideoSlice>(Json { { "mediaInfo", { { "type", 4001 } } }, { "magnifier", magnifier } });
    EXPECT_FALSE(write(lens).at("magnifier").contains("vendor"));

    const Json mosaic = { { "type", 2 }, { "size", 5.0 }, { "vendor", true } };
    EXPECT_EQ(write(read<VideoSlice>(Json { { "mosaic", mosaic } })).at("mosaic"), mosaic);
    EXPECT_FALSE(write(read<VideoSlice>(Json { { "mediaInfo", { { "type", 4002 } } }, { "mosaic", mosaic } }))
                     .at("mosaic")
                     .contains("vendor"));

    const Json invalidFrame = { { "identifier", "" }, { "ratioWidth", 3 }, { "other", 1 } };
    EXPECT_EQ(write(read<VideoSlice>(Json { { "frameSVGInfo", invalidFrame } })).at("frameSVGInfo"), invalidFrame);
    const Json validFrame = { { "identifier", "f" }, { "ratioWidth", 3 }, { "ratioHeight", 4 }, { "other", 1 } };
    const Json out = write(read<VideoSlice>(Json { { "frameSVGInfo", validFrame } })).at("frameSVGInfo");
    EXPECT_EQ(out.size(), 6u);
    EXPECT_FALSE(out.contains("other"));
}

TEST(VideoSliceJson, CutoutAndStrokeKeepUnknownKeys)
{
    const VideoSlice s = read<VideoSlice>(Json { { "videoCutoutInfo", { { "masksDirectory", "m" }, { "own", 7 } } },
        { "stroke", { { "type", 4 }, { "size", 2 } } }, { "photoCutoutStroke", { { "type", 0 } } } });
    const Json j = write(s);
    EXPECT_EQ(j.at("videoCutoutInfo"),
        (Json { { "masksDirectory", "m" }, { "own", 7 }, { "feather", 0.0 }, { "expand", 0.0 } }));
    EXPECT_FALSE(j.contains("stroke"));
    EXPECT_EQ(j.at("photoCutoutStroke").at("type"), 0);
}

TEST(VideoSliceJson, LenientAndStrictKeys)
{
    const VideoSlice s = read<VideoSlice>(Json { { "fxParametersArray", Json::object() }, { "speedPoints", "x" },
        { "laneIndex", 2.9 }, { "filter", 3 }, { "voiceChangeParams", "v" } });
    EXPECT_TRUE(s.fxParametersArray.empty());
    EXPECT_TRUE(s.speedPoints.empty());
    EXPECT_FALSE(s.filter);
    EXPECT_FALSE(s.voiceChangeParams);
    EXPECT_EQ(s.laneIndex, 2);
    EXPECT_EQ(read<VideoSlice>(Json { { "laneIndex", true } }).laneIndex, 1);
    EXPECT_THROW(read<VideoSlice>(Json { { "beginUs", "0" } }), Json::type_error);
    EXPECT_THROW(read<VideoSlice>(Json { { "isGap", 1 } }), Json::type_error);
    EXPECT_THROW(read<VideoSlice>(Json { { "uuid", nullptr } }), Json::type_error);
    const Json speed = write(read<VideoSlice>(Json { { "speedPoints", { 3, { { "x", 0.5 } } } } })).at("speedPoints");
    EXPECT_EQ(speed, (Json { { { "x", 0.0 }, { "y", 0.0 } }, { { "x", 0.5 }, { "y", 0.0 } } }));
}

TEST(VideoSliceJson, DefaultValuedOptionalKeysAreNotWritten)
{
    VideoSlice s;
    s.bgmVolume = 1.0;
    s.lockedRatio = 0;
    s.zoomIntensity = 1.0f;
    const Json j = write(s);
    for (const char* key : { "bgmVolume", "lockedRatio", "zoomIntensity", "rotation", "voiceEffect", "isGap",
             "audioTimePitch", "mask", "reverseInfo", "filter" })
        EXPECT_FALSE(j.contains(key)) << key;
}

TEST(VideoSliceJson, LegacyFilterGradeMovesIntoTheOriginalKeyframe)
{
    const Json filter = { { "type", 2000 }, { "intensity", 0.6 },
        { "adjustArray", { { { "name", "Contrast" }, { "value", 0.3 } } } } };
    const VideoSlice s = read<VideoSlice>(Json { { "filter", filter } });
    ASSERT_TRUE(s.keyframeContext.original.filterAdjust);
    EXPECT_EQ((*s.keyframeContext.original.filterAdjust)[FilterAdjustments::Contrast], 0.3);
    EXPECT_EQ(s.keyframeContext.original.filterIntensity, 0.6);

    Json lower = filter;
    lower["adjustArray"][0]["name"] = "contrast";
    EXPECT_FALSE(read<VideoSlice>(Json { { "filter", lower } }).keyframeContext.original.filterAdjust);
}

TEST(VideoSliceJson, LegacyFilterGradeMovesIntoKeyframes)
{
    const Json filter = { { "type", 2000 }, { "intensity", 0.6 },
        { "adjustArray", { { { "name", "Exposure" }, { "value", 0.2 } } } } };
    const Json context = { { "keyframeArray", { { { "timeOffsetUs", 0 } }, { { "timeOffsetUs", 10 } } } } };
    const VideoSlice s = read<VideoSlice>(Json { { "filter", filter }, { "keyframeContext", context } });
    for (const Keyframe& k : s.keyframeContext.keyframeArray) {
        ASSERT_TRUE(k.filterAdjust);
        EXPECT_EQ((*k.filterAdjust)[FilterAdjustments::Exposure], 0.2);
        EXPECT_EQ(k.filterIntensity, 0.6);
    }
    Json graded = context;
    graded["windowsFilterGradeInNodes"] = true;
    const VideoSlice kept = read<VideoSlice>(Json { { "filter", filter }, { "keyframeContext", graded } });
    EXPECT_FALSE(kept.keyframeContext.keyframeArray[0].filterAdjust);
    Json own = context;
    own["keyframeArray"][1]["filterIntensity"] = 0.5;
    const VideoSlice untouched = read<VideoSlice>(Json { { "filter", filter }, { "keyframeContext", own } });
    EXPECT_FALSE(untouched.keyframeContext.keyframeArray[0].filterAdjust);
}

// ---- Text item ----

TEST(SubtitleItemJson, EmptyObjectReadsDefaultsWithRepairedEnd)
{
    test::LogCapture log;
    const SubtitleItem s = read<SubtitleItem>(Json::object());
    EXPECT_EQ(s.endTimeUs, 1000);
    EXPECT_EQ(
        log.count(spdlog::level::warn, "SubtitleItem::from_json: repairing inverted range [0us, 0us) -> [0us, 1000us)"),
        1);
    EXPECT_EQ(s.fillColor, 4278190080u);
    EXPECT_EQ(s.strokeColor, 4278190080u);
    EXPECT_EQ(s.fontPointSize, 36.0);
    EXPECT_EQ(s.shadowOffsetY, 1.2);
    EXPECT_EQ(s.backgroundPaddingX, 0.6);
    EXPECT_EQ(s.posYNorm, 0.85);
    EXPECT_EQ(s.titleType, 7);
    EXPECT_EQ(s.gridPosition, -1);
    const Json j = write(s);
    EXPECT_EQ(j.size(), 43u);
    EXPECT_EQ(j.at("endTimeUs"), 1000);
}

TEST(SubtitleItemJson, Repairs)
{
    test::LogCapture log;
    const SubtitleItem equal = read<SubtitleItem>(Json { { "startTimeUs", 5000000 }, { "endTimeUs", 5000000 } });
    EXPECT_EQ(equal.endTimeUs, 5001000);
    EXPECT_TRUE(log.contains("[5000000us, 5000000us) -> [5000000us, 5001000us)"));
    EXPECT_EQ(read<SubtitleItem>(Json { { "startTimeUs", 5000000 }, { "endTimeUs", 4000000 } }).endTimeUs, 5001000);
    const SubtitleItem colours = read<SubtitleItem>(Json { { "fillColor", 0 }, { "strokeColor", 0 } });
    EXPECT_EQ(colours.fillColor, 4278190080u);
    EXPECT_EQ(colours.strokeColor, 0u);
    EXPECT_EQ(read<SubtitleItem>(Json { { "backgroundPaddingX", 8.64 } }).backgroundPaddingX, 0.6);
    EXPECT_EQ(read<SubtitleItem>(Json { { "backgroundPaddingX", 8.6 } }).backgroundPaddingX, 8.6);
    EXPECT_EQ(read<SubtitleItem>(Json { { "backgroundPaddingY", 8.640001 } }).backgroundPaddingY, 8.640001);
    EXPECT_EQ(read<SubtitleItem>(Json { { "volume", 12 } }).volume, 10.0);
    EXPECT_EQ(read<SubtitleItem>(Json { { "volume", -1 } }).volume, 0.0);
}

TEST(SubtitleItemJson, PositionFallsBackToTheStoredCentre)
{
    const SubtitleItem s = read<SubtitleItem>(Json { { "centerX01", 0.3 } });
    EXPECT_EQ(s.posXNorm, 0.3);
    EXPECT_EQ(s.centerX01, 0.3);
    EXPECT_EQ(s.posYNorm, 0.85);
    const Json j = write(s);
    EXPECT_EQ(j.at("posXNorm"), 0.3);
    EXPECT_EQ(j.at("centerX01"), 0.3);
    EXPECT_FALSE(j.contains("centerY01"));
}

TEST(SubtitleItemJson, WordTimingsAnimationAndLists)
{
    const SubtitleItem s = read<SubtitleItem>(Json {
        { "kxWordTimings", { "x", 3, { { "t", "w" }, { "s", 1 }, { "e", 2 } } } }, { "titleTemplateTexts", "one" } });
    ASSERT_EQ(s.wordTimings.size(), 1u);
    EXPECT_EQ(write(s).at("kxWordTimings"), (Json { { { "t", "w" }, { "s", 1 }, { "e", 2 } } }));
    EXPECT_TRUE(s.titleTemplateTexts.empty());
    EXPECT_THROW(read<SubtitleItem>(Json { { "titleTemplateTexts", { 1 } } }), Json::type_error);
    EXPECT_THROW(read<SubtitleItem>(Json { { "fontPointSize", "36" } }), Json::type_error);
    EXPECT_EQ(read<SubtitleItem>(Json { { "laneIndex", true } }).laneIndex, 1);

    const auto animation = [](const Json& a) { return write(read<SubtitleItem>(Json { { "subtitleAnimation", a } })); };
    EXPECT_EQ(animation(Json { { "type", 4 } }).at("subtitleAnimation"),
        (Json { { "type", 4 }, { "interval", 0.0 }, { "activeHexTextColor", "FFCC01FF" } }));
    EXPECT_EQ(animation(Json { { "type", 2 } }).at("subtitleAnimation"), (Json { { "type", 2 }, { "interval", 0.0 } }));
    EXPECT_FALSE(animation(Json { { "type", 0 } }).contains("subtitleAnimation"));
}

TEST(SubtitleItemJson, SpeechRecordFromLocalTask)
{
    const SubtitleItem typed = read<SubtitleItem>(Json { { "localTaskID", "task-7" } });
    ASSERT_TRUE(typed.ttsInfo);
    EXPECT_EQ(typed.ttsInfo->uuid, "task-7");
    const Json tts = write(typed).at("ttsInfo");
    EXPECT_EQ(tts.at("start"), 0.0);
    EXPECT_EQ(tts.at("speed"), 1.0);
    EXPECT_FALSE(read<SubtitleItem>(Json { { "localTaskID", "t" }, { "autoCaptionGenerated", true } }).ttsInfo);
    EXPECT_FALSE(read<SubtitleItem>(Json { { "localTaskID", "t" }, { "srtImported", true } }).ttsInfo);
}

// ---- Music item, voice change, text to speech ----

TEST(MusicItemJson, DefaultsAndConditionalKeys)
{
    const MusicItem m = read<MusicItem>(Json::object());
    EXPECT_EQ(m, MusicItem {});
    EXPECT_EQ(m.subtype, -1);
    EXPECT_EQ(write(m).size(), 23u);
    MusicItem sub;
    sub.subtype = -5;
    EXPECT_FALSE(write(sub).contains("subtype"));
    sub.subtype = 0;
    EXPECT_EQ(write(sub).at("subtype"), 0);
    EXPECT_FALSE(read<MusicItem>(Json { { "voiceChangeParams", "v" } }).voiceChangeParams);
    EXPECT_THROW(read<MusicItem>(Json { { "mType", "2" } }), Json::type_error);
    EXPECT_EQ(read<MusicItem>(Json { { "mType", true } }).mType, 1);
    VoiceChangeParams v;
    v.voiceId = "x";
    EXPECT_FALSE(write(v).contains("voiceName"));
}

TEST(MusicItemJson, PathIsProjectRelativeOnlyWithABase)
{
    MusicItem m;
    m.path = "C:/P/Music/Custom/a.m4a";
    {
        ScopedPathBaseDir base("C:/P");
        const Json j = write(m);
        EXPECT_EQ(j.at("path"), "kxTargetDirectory:///Music/Custom/a.m4a");
        EXPECT_EQ(read<MusicItem>(j).path, m.path);
        MusicItem outside;
        outside.path = "D:/a.m4a";
        EXPECT_EQ(write(outside).at("path"), "D:/a.m4a");
    }
    EXPECT_EQ(write(m).at("path"), m.path);
    EXPECT_EQ(read<MusicItem>(Json { { "path", "kxTargetDirectory:///x" } }).path, "kxTargetDirectory:///x");
}

TEST(TtsInfoJson, LenientReadAndPayloadFolding)
{
    const TtsInfo lenient = read<TtsInfo>(Json { { "start", "0.5" }, { "voiceId", 7 }, { "speed", nullptr } });
    EXPECT_EQ(lenient.start, 0.0);
    EXPECT_TRUE(lenient.voiceId.empty());
    EXPECT_EQ(lenient.speed, 1.0);

    const Json p = { { "prompt", "top" } };
    const TtsInfo t = read<TtsInfo>(Json { { "params", p },
        { "aiResultInfo", { { "params", { { "prompt", "inner" } } }, { "modelInfo", 1 }, { "third", 2 } } },
        { "foo", 3 } });
    const Json out = write(t);
    EXPECT_EQ(out.at("params"), p);
    EXPECT_EQ(out.at("modelInfo"), 1);
    EXPECT_EQ(out.at("foo"), 3);
    EXPECT_FALSE(out.contains("aiResultInfo"));
    EXPECT_FALSE(out.contains("third"));
    EXPECT_FALSE(out.contains("uuid"));
    EXPECT_TRUE(out.contains("sessionID"));
    EXPECT_TRUE(out.contains("audioFilePath"));
}

// ---- Full records ----

TEST(ItemRoundTrip, EveryFieldSurvivesWriteAndRead)
{
    const std::string base = "/projects/123";
    ScopedPathBaseDir scope(base);
    for (int i = 0; i < 4; ++i) {
        const VideoSlice s = test::makeFullVideoSlice(base, i);
        EXPECT_EQ(read<VideoSlice>(write(s)), s) << "slice " << i << "\n" << write(s).dump(1);
    }
    const SubtitleItem t = test::makeFullSubtitleItem(1);
    EXPECT_EQ(read<SubtitleItem>(write(t)), t) << write(t).dump(1);
    const MusicItem m = test::makeFullMusicItem(base, 1);
    EXPECT_EQ(read<MusicItem>(write(m)), m) << write(m).dump(1);
}

} // namespace
} // namespace kx
