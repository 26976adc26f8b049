// End to end: a project made and edited through kx::Project, saved and reopened; the render layers
// of the reopened page; frames decoded through the shared media readers at the times the layers
// give; the first second of the timeline encoded to an MP4 that ffprobe reads back.
#include "av/AVAudioEncoder.h"
#include "av/AVMuxer.h"
#include "av/AVVideoEncoder.h"
#include "core/cache/MediaSourceCache.h"
#include "core/media/MediaSourceReader.h"
#include "project/assets/ImportAsset.h"
#include "project/composition/FrameBuilder.h"
#include "project/composition/LayerBuilder.h"
#include "project/project/Project.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace kx::test {
namespace {

namespace fs = std::filesystem;

constexpr int kFps = 25;
constexpr std::int64_t kFrameUs = 1000000 / kFps;
// The second slice plays this window of its clip.
constexpr std::int64_t kSecondBeginUs = 400000;
constexpr std::int64_t kSecondEndUs = 1400000;

ClipSpec firstClipSpec()
{
    ClipSpec spec;
    spec.width = 320;
    spec.height = 240;
    spec.fpsNum = kFps;
    spec.durationSec = 2.0;
    spec.audio = true;
    spec.gop = 12;
    return spec;
}

// A different picture source, so a frame of one clip cannot pass for a frame of the other.
ClipSpec secondClipSpec()
{
    ClipSpec spec = firstClipSpec();
    spec.durationSec = 1.6;
    spec.videoSource = "testsrc";
    spec.toneHz = 880.0;
    return spec;
}

MediaSourceReader::Info probe(const std::string& path)
{
    MediaSourceReader reader;
    EXPECT_EQ(reader.open(path), 0) << path;
    return reader.info();
}

VideoSlice videoSlice(const std::string& uuid, const std::string& path, const MediaSourceReader::Info& info,
    std::int64_t startUs, std::int64_t beginUs, std::int64_t endUs)
{
    VideoSlice s;
    s.uuid = uuid;
    s.startTimeUs = startUs;
    s.beginUs = beginUs;
    s.endUs = endUs;
    s.displayDurationUs = endUs - beginUs;
    s.durationUsWithSpeed = endUs - beginUs;
    s.mediaInfo.type = media_type::Video;
    s.mediaInfo.imagePath = path;
    s.mediaInfo.imageWidth = info.width;
    s.mediaInfo.imageHeight = info.height;
    s.mediaInfo.durationUs = info.durationUs;
    s.mediaInfo.fps = info.fps;
    s.mediaInfo.hasAudio = info.hasAudio;
    s.mediaInfo.videoCodecName = info.codecName;
    s.mediaInfo.originalFileName = fs::path(path).filename().string();
    return s;
}

// The one main-track layer that shows timeline time t, or null.
const CompositionLayer* activeMainLayer(const std::vector<CompositionLayer>& layers, std::int64_t t)
{
    const CompositionLayer* found = nullptr;
    for (const auto& l : layers) {
        if (l.isMainTrack && l.kind == layer_kind::Video && l.containsTime(t)) {
            EXPECT_EQ(found, nullptr) << "two main-track layers at " << t;
            found = &l;
        }
    }
    return found;
}

// Every file of the project folder outside Asset, concatenated (the page, its steps, the brief).
std::string projectDocuments(const fs::path& dir)
{
    std::string all;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file() || e.path().string().find("/Asset/") != std::string::npos
            || e.file_size() > 4 * 1024 * 1024)
            continue;
        all += readFile(e.path());
    }
    return all;
}

class PipelineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const fs::path clipA = makeClip(firstClipSpec());
        const fs::path clipB = makeClip(secondClipSpec());

        ASSERT_TRUE(project.create(dir.path(), "pipeline", 320, 240));
        projectDir = project.directory();
        ASSERT_FALSE(projectDir.empty());
        assetA = importAssetTo(clipA, projectDir / "Asset");
        assetB = importAssetTo(clipB, projectDir / "Asset");
        ASSERT_FALSE(assetA.empty());
        ASSERT_FALSE(assetB.empty());
        ASSERT_NE(assetA, assetB);

        infoA = probe(assetA);
        infoB = probe(assetB);
        ASSERT_TRUE(infoA.hasVideo && infoA.hasAudio);
        ASSERT_EQ(infoA.width, 320);
        ASSERT_EQ(infoA.height, 240);
        ASSERT_GE(infoA.durationUs, 2000000 - kFrameUs);
        ASSERT_GE(infoB.durationUs, kSecondEndUs);

        // The whole first clip, then a trimmed window of the second right after it.
        project.addVideoSlice(
            videoSlice("4f1c2b8e-0001-4a55-9c1e-5a6b7c8d9e01", assetA, infoA, 0, 0, infoA.durationUs));
        junctionUs = infoA.durationUs;
        project.addVideoSlice(videoSlice(
            "4f1c2b8e-0002-4a55-9c1e-5a6b7c8d9e02", assetB, infoB, junctionUs, kSecondBeginUs, kSecondEndUs));
        ASSERT_TRUE(project.isDirty());
        savedPage = project.currentState();
        savedMainTrack = savedPage.videoTracks.at(0);
        savedDurationMs = project.currentState().mDurationMs;

        ASSERT_TRUE(project.save(false));
        EXPECT_FALSE(project.isDirty());
        ASSERT_TRUE(project.close());
        ASSERT_FALSE(project.isOpen());
        ASSERT_TRUE(project.open(projectDir));
    }

    const PageState& page() const { return project.currentState(); }

    TempDir dir { "kx-e2e" };
    Project project;
    fs::path projectDir;
    std::string assetA, assetB;
    MediaSourceReader::Info infoA, infoB;
    std::int64_t junctionUs = 0;
    PageState savedPage;
    VideoTrack savedMainTrack;
    std::int64_t savedDurationMs = 0;
};

TEST_F(PipelineTest, SavedPageReopensAsItWasSaved)
{
    ASSERT_TRUE(page().hasMainTrack());
    const auto& items = page().mainTrack()->items;
    ASSERT_EQ(items.size(), 2u);
    ASSERT_EQ(savedMainTrack.items.size(), 2u);
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        const VideoSlice& want = savedMainTrack.items[i];
        const VideoSlice& got = items[i];
        EXPECT_EQ(got.uuid, want.uuid);
        EXPECT_EQ(got.startTimeUs, want.startTimeUs);
        EXPECT_EQ(got.displayDurationUs, want.displayDurationUs);
        EXPECT_EQ(got.durationUsWithSpeed, want.durationUsWithSpeed);
        EXPECT_EQ(got.beginUs, want.beginUs);
        EXPECT_EQ(got.endUs, want.endUs);
        EXPECT_EQ(got.mediaInfo, want.mediaInfo);
        EXPECT_TRUE(got == want) << "slice differs after reopening in a field not listed above";
    }
    EXPECT_EQ(items[0].startTimeUs, 0);
    EXPECT_EQ(items[1].startTimeUs, junctionUs);
    EXPECT_EQ(page().mDurationMs, savedDurationMs);
    EXPECT_EQ(page().mDurationMs, (junctionUs + kSecondEndUs - kSecondBeginUs) / 1000);
    EXPECT_FALSE(project.isDirty());
    EXPECT_EQ(page().renderRatioWidth, savedPage.renderRatioWidth);
    EXPECT_EQ(page().renderRatioHeight, savedPage.renderRatioHeight);
    EXPECT_TRUE(page() == savedPage) << "the page differs after reopening outside its main track";

    // The assets are named by content and stored relative to the project folder, so the folder
    // can move: no absolute path of the asset is written.
    EXPECT_EQ(fs::path(assetA).filename().string(), contentHashFileName(makeClip(firstClipSpec())));
    EXPECT_TRUE(fs::exists(projectDir / "Asset" / fs::path(assetB).filename()));
    const std::string docs = projectDocuments(projectDir);
    EXPECT_NE(docs.find("kxTargetDirectory:///Asset/" + fs::path(assetA).filename().string()), std::string::npos);
    EXPECT_EQ(docs.find(assetA), std::string::npos) << "absolute asset path written into the project";
}

struct TimeCase {
    const char* name;
    int slice; // 0 first, 1 second
    std::int64_t offsetFromJunctionUs; // timeline time relative to the junction
};

TEST_F(PipelineTest, LayerTimesPickTheFramesTheReaderDecodes)
{
    const std::vector<CompositionLayer> layers = buildAllLayers(page(), projectDir);
    std::vector<const CompositionLayer*> main;
    for (const auto& l : layers)
        if (l.isMainTrack && l.kind == layer_kind::Video)
            main.push_back(&l);
    ASSERT_EQ(main.size(), 2u);
    EXPECT_EQ(main[0]->sourcePath, assetA);
    EXPECT_EQ(main[1]->sourcePath, assetB);
    EXPECT_EQ(main[1]->startUs, main[0]->endUs) << "a hole or an overlap at the junction";

    const std::string uuids[2] = { savedMainTrack.items[0].uuid, savedMainTrack.items[1].uuid };
    const std::int64_t begins[2] = { 0, kSecondBeginUs };
    const std::int64_t starts[2] = { 0, junctionUs };
    const TimeCase cases[] = {
        { "insideFirst", 0, -junctionUs + 1200000 },
        { "lastMicrosecondOfFirst", 0, -1 },
        { "atJunction", 1, 0 },
        { "insideSecond", 1, 500000 },
    };

    MediaSourceCache cache;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int64_t t = junctionUs + c.offsetFromJunctionUs;
        const CompositionLayer* layer = activeMainLayer(layers, t);
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->uuid, uuids[c.slice]);

        // The composed frame agrees with the layer list.
        const CompositionFrame frame = buildFrameAt(page(), t);
        ASSERT_EQ(frame.layers.size(), 1u);
        EXPECT_EQ(frame.layers[0].uuid, uuids[c.slice]);
        EXPECT_FALSE(frame.transition.active);

        const std::int64_t sourceUs = layer->sourceTimeUs(t);
        EXPECT_EQ(sourceUs, begins[c.slice] + (t - starts[c.slice]));
        EXPECT_EQ(frame.layers[0].sourceTimeUs(t), sourceUs);

        // The last video frame of the first clip starts one frame before its end; the container's
        // duration may run past it (audio), so read that one at the last frame's time instead.
        const std::int64_t readUs = std::min(sourceUs, ((infoA.durationUs - 1) / kFrameUs) * kFrameUs);
        VideoFrameYuv420 decoded;
        ASSERT_EQ(cache.readVideoFrameAt(layer->sourcePath, c.slice == 0 ? readUs : sourceUs, decoded), 0);
        EXPECT_EQ(decoded.width, 320);
        EXPECT_EQ(decoded.height, 240);
        EXPECT_LE(std::llabs(decoded.ptsUs - sourceUs), kFrameUs) << "source " << sourceUs << " pts " << decoded.ptsUs;

        // The same frame read straight from the imported file by its own reader.
        MediaSourceReader direct;
        ASSERT_EQ(direct.open(c.slice == 0 ? assetA : assetB), 0);
        VideoFrameYuv420 expected;
        ASSERT_EQ(direct.readVideoFrameAt(c.slice == 0 ? readUs : sourceUs, expected), 0);
        EXPECT_EQ(decoded.ptsUs, expected.ptsUs);
        EXPECT_TRUE(decoded.y == expected.y) << "the cache decoded another picture";
    }
    const auto stats = cache.statistics();
    EXPECT_EQ(stats.entries, 2); // one shared reader per clip
}

TEST_F(PipelineTest, FirstSecondOfTimelineEncodesToPlayableMp4)
{
    const std::vector<CompositionLayer> layers = buildAllLayers(page(), projectDir);
    MediaSourceCache cache;
    const fs::path out = dir / "first-second.mp4";

    AVVideoEncoder venc;
    venc.config.width = 320;
    venc.config.height = 240;
    venc.config.fps = kFps;
    venc.config.bitRate = 800000;
    venc.config.gopSize = kFps;
    ASSERT_EQ(venc.open(), 0);
    AVAudioEncoder aenc;
    ASSERT_EQ(aenc.open(), 0);

    AVMuxer mux;
    ASSERT_EQ(mux.init(out.string(), ""), 0);
    const int vs = mux.addStream(venc.codecContext());
    const int as = mux.addStream(aenc.codecContext());
    ASSERT_EQ(vs, 0);
    ASSERT_EQ(as, 1);
    ASSERT_EQ(mux.open(), 0);

    int firstError = 0;
    auto writer = [&](int stream, AVRational from) {
        return [&mux, &firstError, stream, from](AVPacket* p) {
            if (firstError < 0)
                return;
            p->stream_index = stream;
            av_packet_rescale_ts(p, from, mux.streamTimeBase(stream));
            if (const int r = mux.writePacket(p); r < 0)
                firstError = r;
        };
    };
    const PacketCallback videoOut = writer(vs, venc.codecContext()->time_base);
    const PacketCallback audioOut = writer(as, aenc.codecContext()->time_base);

    std::int64_t previousPts = -1;
    for (int i = 0; i < kFps; ++i) {
        SCOPED_TRACE(i);
        const std::int64_t t = i * kFrameUs;
        const CompositionLayer* layer = activeMainLayer(layers, t);
        ASSERT_NE(layer, nullptr);
        const std::int64_t sourceUs = layer->sourceTimeUs(t);
        VideoFrameYuv420 frame;
        ASSERT_EQ(cache.readVideoFrameAt(layer->sourcePath, sourceUs, frame), 0);
        EXPECT_LE(std::llabs(frame.ptsUs - sourceUs), kFrameUs);
        EXPECT_GT(frame.ptsUs, previousPts) << "a frame repeated or went back";
        previousPts = frame.ptsUs;
        ASSERT_TRUE(normaliseFrameToYuv420P(frame, &frame));
        ASSERT_EQ(venc.encodeYuv420(i, frame.y.data(), frame.u.data(), frame.v.data(), frame.strideY, frame.strideU,
                      frame.strideV, videoOut),
            0);
    }
    ASSERT_EQ(venc.flush(videoOut), 0);

    // The clip's own sound under the same second, through the shared audio reader.
    const CompositionLayer* first = activeMainLayer(layers, 0);
    ASSERT_NE(first, nullptr);
    AudioPcmS16 pcm;
    ASSERT_EQ(cache.readAudioPcmAt(first->sourcePath, first->sourceTimeUs(0), 48000, 48000, 2, pcm), 0);
    ASSERT_EQ(pcm.samples.size(), 96000u);
    EXPECT_TRUE(std::any_of(pcm.samples.begin(), pcm.samples.end(), [](std::int16_t s) { return std::abs(s) > 1000; }))
        << "the tone of the clip is missing";
    ASSERT_EQ(aenc.encodePcm(0, pcm.samples.data(), 48000, audioOut), 0);
    ASSERT_EQ(aenc.flush(audioOut), 0);
    EXPECT_EQ(firstError, 0);
    ASSERT_EQ(mux.close(), 0);

    const std::string video = ffprobe(out, "v:0", "stream=codec_name,width,height,nb_frames,duration");
    EXPECT_NE(video.find("codec_name=h264"), std::string::npos) << video;
    EXPECT_NE(video.find("width=320\nheight=240"), std::string::npos) << video;
    EXPECT_NE(video.find("nb_frames=25"), std::string::npos) << video;
    EXPECT_NE(video.find("duration=1.000000"), std::string::npos) << video;
    const std::string audio = ffprobe(out, "a:0", "stream=codec_name,sample_rate,channels");
    EXPECT_NE(audio.find("codec_name=aac\nsample_rate=48000\nchannels=2"), std::string::npos) << audio;

    // Every frame decodes: count them with the real decoder.
    const std::string counted = runProgram({ KX_FFPROBE, "-v", "error", "-count_frames", "-select_streams", "v:0",
        "-show_entries", "stream=nb_read_frames", "-of", "default=nw=1", out.string() });
    EXPECT_NE(counted.find("nb_read_frames=25"), std::string::npos) << counted;
}

} // namespace
} // namespace kx::test
