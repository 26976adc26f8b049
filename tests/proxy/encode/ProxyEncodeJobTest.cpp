// The proxy encode job end to end on generated media (the software tier on this machine), its
// refusals, cancellation, and the fallback from tier to tier.
#include "proxy/ProxyEncodeJob.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace kx::proxy {
namespace {

namespace fs = std::filesystem;

// Sets KX_PROXY_FORCE_TIER for one test and restores the previous value.
class ForcedTier {
public:
    explicit ForcedTier(const char* value)
    {
        if (const char* old = std::getenv("KX_PROXY_FORCE_TIER"))
            previous_ = old;
        if (value)
            setenv("KX_PROXY_FORCE_TIER", value, 1);
        else
            unsetenv("KX_PROXY_FORCE_TIER");
    }
    ~ForcedTier()
    {
        if (previous_)
            setenv("KX_PROXY_FORCE_TIER", previous_->c_str(), 1);
        else
            unsetenv("KX_PROXY_FORCE_TIER");
    }

private:
    std::optional<std::string> previous_;
};

ProxyEncodeParams paramsFor(const fs::path& output)
{
    ProxyEncodeParams p;
    p.outputPath = output.string();
    return p;
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            out.push_back(line);
    return out;
}

double probeDouble(const fs::path& file, const std::string& stream, const std::string& entry)
{
    const std::string text = test::ffprobe(file, stream, entry);
    const auto eq = text.find('=');
    return eq == std::string::npos ? -1.0 : std::atof(text.c_str() + eq + 1);
}

TEST(ProxyEncode, FourKSourceBecomesAnAllIntraFullHdProxy)
{
    ForcedTier tier(nullptr);
    test::ClipSpec spec;
    spec.width = 3840;
    spec.height = 2160;
    spec.fpsNum = 30;
    spec.durationSec = 1.0;
    const fs::path source = test::makeClip(spec);
    test::TempDir dir("kx-proxy-4k");
    const fs::path out = dir / "proxy.mp4";
    const fs::path tmp = dir / "proxy.mp4.tmp";

    ProxyEncodeJob job;
    std::vector<ProxyEncodeProgress> reports;
    const ProxyResult r
        = job.run(source.string(), paramsFor(out), [&](const ProxyEncodeProgress& p) { reports.push_back(p); }, {}, {});
    ASSERT_EQ(r, ProxyResult::Ok);
    EXPECT_FALSE(fs::exists(out)) << "the job never touches the final path";
    ASSERT_TRUE(fs::exists(tmp));

    EXPECT_EQ(test::ffprobe(tmp, "v:0", "stream=codec_name,width,height,avg_frame_rate"),
        "codec_name=h264\nwidth=1920\nheight=1080\navg_frame_rate=30/1\n");
    EXPECT_NEAR(probeDouble(tmp, "", "format=duration"), 1.0, 0.1);
    // One key frame per frame: every packet of the video stream carries the key flag.
    const std::vector<std::string> flags = lines(test::ffprobe(tmp, "v:0", "packet=flags"));
    ASSERT_EQ(flags.size(), 30u);
    for (const std::string& f : flags)
        EXPECT_EQ(f.rfind("flags=K", 0), 0u) << f;
    EXPECT_EQ(test::ffprobe(tmp, "v:0", "stream=color_primaries,color_transfer,color_space"),
        "color_space=bt709\ncolor_transfer=bt709\ncolor_primaries=bt709\n");
    // AAC is copied as it is.
    EXPECT_EQ(test::ffprobe(tmp, "a:0", "stream=codec_name,sample_rate,channels"),
        "codec_name=aac\nsample_rate=48000\nchannels=2\n");

    ASSERT_FALSE(reports.empty());
    const ProxyEncodeProgress& last = reports.back();
    EXPECT_EQ(last.videoFramesOut, 30);
    EXPECT_EQ(last.videoFramesIn, 30);
    EXPECT_GT(last.audioPacketsOut, 40);
    EXPECT_EQ(last.audioPacketsIn, last.audioPacketsOut);
    EXPECT_NEAR(static_cast<double>(last.durationUs), 1000000.0, 50000.0);
    EXPECT_EQ(job.progressRecord().videoFramesOut, 30);
}

// The software tier holds the bit rate the job asks for over the file (within 15 % above it),
// on detailed content that would take far more at the encoder's quality setting.
TEST(ProxyEncode, SoftwareTierHoldsTheRequestedBitRate)
{
    ForcedTier tier("P3");
    test::ClipSpec spec;
    spec.width = 3840;
    spec.height = 2160;
    spec.fpsNum = 30;
    spec.durationSec = 3.0;
    spec.audio = false;
    spec.extraArgs = { "-preset", "ultrafast" };
    const fs::path source = test::makeClip(spec);
    for (const std::int64_t rate : { std::int64_t { 6000000 }, std::int64_t { 10000000 } }) {
        test::TempDir dir("kx-proxy-rate");
        ProxyEncodeParams params = paramsFor(dir / "p.mp4");
        params.videoBitrateBps = rate;
        ProxyEncodeJob job;
        ASSERT_EQ(job.run(source.string(), params, {}, {}, {}), ProxyResult::Ok);
        const double bitRate = probeDouble(dir / "p.mp4.tmp", "v:0", "stream=bit_rate");
        EXPECT_LE(bitRate, 1.15 * static_cast<double>(rate)) << "requested " << rate;
        EXPECT_GE(bitRate, 0.5 * static_cast<double>(rate)) << "requested " << rate;
    }
}

TEST(ProxyEncode, OtherAudioIsReencodedToAacStereo48k)
{
    ForcedTier tier(nullptr);
    test::ClipSpec spec;
    spec.audioCodec = "libmp3lame";
    spec.sampleRate = 44100;
    spec.channels = 1;
    spec.container = "mkv";
    spec.durationSec = 1.0;
    const fs::path source = test::makeClip(spec);
    test::TempDir dir("kx-proxy-mp3");
    const fs::path out = dir / "p.mp4";
    ProxyEncodeJob job;
    ASSERT_EQ(job.run(source.string(), paramsFor(out), {}, {}, {}), ProxyResult::Ok);
    const fs::path tmp = dir / "p.mp4.tmp";
    EXPECT_EQ(test::ffprobe(tmp, "a:0", "stream=codec_name,sample_rate,channels"),
        "codec_name=aac\nsample_rate=48000\nchannels=2\n");
    EXPECT_EQ(test::ffprobe(tmp, "v:0", "stream=width,height"), "width=320\nheight=240\n");
    EXPECT_NEAR(probeDouble(tmp, "a:0", "stream=duration"), 1.0, 0.15);
    EXPECT_GT(job.progressRecord().audioPacketsIn, 0);
}

TEST(ProxyEncode, VideoOnlySourceGivesVideoOnlyProxy)
{
    ForcedTier tier("P3");
    test::ClipSpec spec;
    spec.audio = false;
    spec.durationSec = 1.0;
    const fs::path source = test::makeClip(spec);
    test::TempDir dir("kx-proxy-noaudio");
    const fs::path out = dir / "p.mp4";
    ProxyEncodeJob job;
    ASSERT_EQ(job.run(source.string(), paramsFor(out), {}, {}, {}), ProxyResult::Ok);
    EXPECT_EQ(test::ffprobe(dir / "p.mp4.tmp", "a", "stream=codec_type"), "");
    EXPECT_EQ(job.progressRecord().audioPacketsOut, 0);
}

TEST(ProxyEncode, DisplayRotationIsCarriedIntoTheProxy)
{
    ForcedTier tier(nullptr);
    test::ClipSpec spec;
    spec.rotation = 90;
    spec.durationSec = 1.0;
    const fs::path source = test::makeClip(spec);
    test::TempDir dir("kx-proxy-rot");
    const fs::path out = dir / "p.mp4";
    ProxyEncodeJob job;
    ASSERT_EQ(job.run(source.string(), paramsFor(out), {}, {}, {}), ProxyResult::Ok);
    const std::string want = test::ffprobe(source, "v:0", "stream_side_data=rotation");
    ASSERT_NE(want.find("rotation="), std::string::npos) << want;
    EXPECT_EQ(test::ffprobe(dir / "p.mp4.tmp", "v:0", "stream_side_data=rotation"), want);
}

TEST(ProxyEncode, HdrSourceIsToneMappedIntoBt709)
{
    ForcedTier tier(nullptr);
    test::ClipSpec spec;
    spec.videoCodec = "libx265";
    spec.tenBit = true;
    spec.audio = false;
    spec.durationSec = 0.5;
    spec.extraArgs = { "-color_primaries", "bt2020", "-color_trc", "smpte2084", "-colorspace", "bt2020nc" };
    const fs::path source = test::makeClip(spec);
    ASSERT_NE(test::ffprobe(source, "v:0", "stream=color_transfer").find("smpte2084"), std::string::npos);
    test::TempDir dir("kx-proxy-hdr");
    const fs::path out = dir / "p.mp4";
    ProxyEncodeJob job;
    ASSERT_EQ(job.run(source.string(), paramsFor(out), {}, {}, {}), ProxyResult::Ok);
    EXPECT_EQ(test::ffprobe(dir / "p.mp4.tmp", "v:0", "stream=pix_fmt,color_transfer"),
        "pix_fmt=yuv420p\ncolor_transfer=bt709\n");
    EXPECT_GT(job.progressRecord().videoFramesOut, 10);
}

TEST(ProxyEncode, RefusesWhatIsNotAVideo)
{
    ForcedTier tier(nullptr);
    test::TempDir dir("kx-proxy-refuse");
    const fs::path out = dir / "p.mp4";
    const fs::path tmp = dir / "p.mp4.tmp";

    const fs::path jpeg = test::makeImage(320, 240, "jpg");
    ProxyEncodeJob still;
    EXPECT_EQ(still.run(jpeg.string(), paramsFor(out), {}, {}, {}), ProxyResult::NoVideoStream);
    EXPECT_FALSE(fs::exists(tmp));

    test::ClipSpec audioOnly;
    audioOnly.video = false;
    audioOnly.container = "m4a";
    const fs::path m4a = test::makeClip(audioOnly);
    ProxyEncodeJob noVideo;
    EXPECT_EQ(noVideo.run(m4a.string(), paramsFor(out), {}, {}, {}), ProxyResult::NoVideoStream);
    EXPECT_FALSE(fs::exists(tmp));

    ProxyEncodeJob missing;
    EXPECT_EQ(missing.run((dir / "nope.mp4").string(), paramsFor(out), {}, {}, {}), ProxyResult::OpenSourceFailed);

    const fs::path garbage = dir / "garbage.mp4";
    test::writeFile(garbage, std::string(4096, '\x17'));
    ProxyEncodeJob broken;
    EXPECT_EQ(broken.run(garbage.string(), paramsFor(out), {}, {}, {}), ProxyResult::OpenSourceFailed);
    EXPECT_FALSE(fs::exists(tmp));
}

TEST(ProxyEncode, DamagedSourceStillGivesAProxyOrAFailureWithoutLeftovers)
{
    ForcedTier tier(nullptr);
    test::ClipSpec spec;
    spec.durationSec = 2.0;
    spec.gop = 10;
    const fs::path clean = test::makeClip(spec);
    test::TempDir dir("kx-proxy-damaged");
    const fs::path damaged = dir / "damaged.mp4";
    std::string bytes = test::readFile(clean);
    ASSERT_GT(bytes.size(), 60000u);
    for (std::size_t i = bytes.size() / 3; i < bytes.size() / 3 + 8192; ++i)
        bytes[i] = 0;
    test::writeFile(damaged, bytes);
    const fs::path out = dir / "p.mp4";
    ProxyEncodeJob job;
    const ProxyResult r = job.run(damaged.string(), paramsFor(out), {}, {}, {});
    if (r == ProxyResult::Ok) {
        EXPECT_EQ(test::ffprobe(dir / "p.mp4.tmp", "v:0", "stream=codec_name"), "codec_name=h264\n");
        EXPECT_GT(job.progressRecord().videoFramesOut, 10);
    } else {
        EXPECT_FALSE(fs::exists(dir / "p.mp4.tmp")) << proxyResultName(r);
    }
    EXPECT_FALSE(fs::exists(out));
}

TEST(ProxyEncode, CancellationMidEncodeLeavesNoTemporaryFile)
{
    ForcedTier tier(nullptr);
    test::ClipSpec spec;
    spec.durationSec = 2.0;
    const fs::path source = test::makeClip(spec);
    test::TempDir dir("kx-proxy-cancel");
    const fs::path out = dir / "p.mp4";
    const fs::path tmp = dir / "p.mp4.tmp";
    test::writeFile(tmp, "left over by an earlier crash");

    int polls = 0;
    int pauses = 0;
    ProxyEncodeJob job;
    const ProxyResult r = job.run(
        source.string(), paramsFor(out), {}, [&] { return ++polls > 10; }, [&] { ++pauses; });
    EXPECT_EQ(r, ProxyResult::Cancelled);
    EXPECT_FALSE(fs::exists(tmp));
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(job.progressRecord().videoFramesOut, 10) << "stopped at the next pass";
    EXPECT_EQ(pauses, 10) << "the pause hook runs once per pass";
}

TEST(ProxyEncode, ForcedCudaTierFallsBackToSoftwareHere)
{
    ForcedTier tier("P1");
    test::ClipSpec spec;
    spec.durationSec = 0.5;
    const fs::path source = test::makeClip(spec);
    test::TempDir dir("kx-proxy-p1");
    const fs::path out = dir / "p.mp4";
    ProxyEncodeJob job;
    EXPECT_EQ(job.run(source.string(), paramsFor(out), {}, {}, {}), ProxyResult::Ok);
    EXPECT_TRUE(fs::exists(dir / "p.mp4.tmp"));
}

TEST(ProxyEncode, EveryTierFailingEndsWithTheLastResultAndNoProxy)
{
    // P1 has no CUDA device here, and a folder in place of the temporary file stops both software
    // tiers at their output: the job walks all three tiers and reports the last one's failure.
    ForcedTier tier("P1");
    test::ClipSpec spec;
    spec.durationSec = 0.5;
    const fs::path source = test::makeClip(spec);
    test::TempDir dir("kx-proxy-alltiers");
    const fs::path out = dir / "p.mp4";
    const fs::path tmp = dir / "p.mp4.tmp";
    fs::create_directories(tmp / "occupied");
    ProxyEncodeJob job;
    EXPECT_EQ(job.run(source.string(), paramsFor(out), {}, {}, {}), ProxyResult::MuxerInitFailed);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_TRUE(fs::is_directory(tmp / "occupied")) << "what is not the job's own file is left alone";
    EXPECT_EQ(job.progressRecord().videoFramesOut, 0);
}

// A job whose tiers answer from a script, to check the fallback order alone.
class ScriptedJob : public ProxyEncodeJob {
public:
    ProxyResult p1 = ProxyResult::Ok;
    ProxyResult p2 = ProxyResult::Ok;
    ProxyResult p3 = ProxyResult::Ok;
    std::vector<std::string> calls;
    std::vector<std::string> p2Chain;

    ProxyResult runP1CudaPipeline(const std::string&, const ProxyEncodeParams&, const ProxyProgressFn&,
        const ProxyCancelFn&, const ProxyPauseFn&) override
    {
        calls.push_back("P1");
        mutableProgressRecord().videoFramesIn += 1;
        return p1;
    }

    ProxyResult runLegacyPipeline(const std::string&, const ProxyEncodeParams&, const ProxyProgressFn&,
        const ProxyCancelFn&, const ProxyPauseFn&, const std::vector<std::string>& chain, ProxyTier t) override
    {
        calls.push_back(t == ProxyTier::P2_d3d11va_sws_nvenc ? "P2" : "P3");
        if (t == ProxyTier::P2_d3d11va_sws_nvenc) {
            p2Chain = chain;
        } else {
            EXPECT_EQ(chain, std::vector<std::string> { "libopenh264" });
        }
        mutableProgressRecord().videoFramesIn += 10;
        return t == ProxyTier::P2_d3d11va_sws_nvenc ? p2 : p3;
    }

protected:
    std::vector<std::string> hardwareEncoderChain() const override { return { "h264_amf", "libopenh264" }; }
};

struct FallbackCase {
    const char* name;
    const char* forced;
    ProxyResult p1, p2, p3;
    std::vector<std::string> calls;
    ProxyResult expected;
};

// Names the case in test listings (the default would print its bytes).
void PrintTo(const FallbackCase& c, std::ostream* os)
{
    *os << c.name;
}

class TierFallbackTest : public ::testing::TestWithParam<FallbackCase> { };

TEST_P(TierFallbackTest, FollowsTheOrder)
{
    const FallbackCase& c = GetParam();
    ForcedTier tier(c.forced);
    ScriptedJob job;
    job.p1 = c.p1;
    job.p2 = c.p2;
    job.p3 = c.p3;
    EXPECT_EQ(job.run("/nonexistent/source.mp4", paramsFor("/nonexistent/p.mp4"), {}, {}, {}), c.expected);
    EXPECT_EQ(job.calls, c.calls);
    if (!job.p2Chain.empty()) {
        EXPECT_EQ(job.p2Chain, (std::vector<std::string> { "h264_amf", "libopenh264" }));
    }
    // Counters span every tier that ran.
    int want = 0;
    for (const std::string& t : c.calls)
        want += t == "P1" ? 1 : 10;
    EXPECT_EQ(job.progressRecord().videoFramesIn, want);
}

using R = ProxyResult;
INSTANTIATE_TEST_SUITE_P(Table, TierFallbackTest,
    ::testing::Values(FallbackCase { "P1Ok", "P1", R::Ok, R::Ok, R::Ok, { "P1" }, R::Ok },
        FallbackCase { "P1EncoderInitToP2", "P1", R::EncoderInitFailed, R::Ok, R::Ok, { "P1", "P2" }, R::Ok },
        FallbackCase { "P1OpenSourceIsFinal", "P1", R::OpenSourceFailed, R::Ok, R::Ok, { "P1" }, R::OpenSourceFailed },
        FallbackCase { "P1NoVideoIsFinal", "P1", R::NoVideoStream, R::Ok, R::Ok, { "P1" }, R::NoVideoStream },
        FallbackCase { "P1CancelledIsFinal", "P1", R::Cancelled, R::Ok, R::Ok, { "P1" }, R::Cancelled },
        FallbackCase { "P2CancelledIsFinal", "P1", R::DecodeFailed, R::Cancelled, R::Ok, { "P1", "P2" }, R::Cancelled },
        FallbackCase { "AllTiersFail", "P1", R::MuxWriteFailed, R::AudioFailed, R::EncodeFailed, { "P1", "P2", "P3" },
            R::EncodeFailed },
        FallbackCase {
            "P3ResultIsFinalEvenOk", "P1", R::MuxerInitFailed, R::DecodeFailed, R::Ok, { "P1", "P2", "P3" }, R::Ok },
        FallbackCase { "StartAtP2", "P2", R::Ok, R::EncodeFailed, R::Ok, { "P2", "P3" }, R::Ok },
        FallbackCase { "StartAtP3", "P3", R::Ok, R::Ok, R::AudioFailed, { "P3" }, R::AudioFailed }),
    [](const ::testing::TestParamInfo<FallbackCase>& i) { return std::string(i.param.name); });

} // namespace
} // namespace kx::proxy
