// Denoise sidecars: names, the AAC encode of a cache file (checked with ffprobe), and the baking run of
// a page before a package export.
#include "core/audio/denoise/DenoiseSidecar.h"
#include "core/audio/denoise/AudioDenoiseCache.h"

#include "project/model/PageState.h"
#include "support/LogCapture.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"
#include "utils/Paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
namespace dn = kx::core::audio::denoise;

// A cache file of `frames` frames of a 440 Hz tone.
void writeTonePcm(const fs::path& path, int frames)
{
    std::string bytes;
    for (int i = 0; i < frames; ++i) {
        const auto v = static_cast<std::int16_t>(8000.0 * std::sin(2.0 * 3.14159265358979 * 440.0 * i / 48000.0));
        for (int c = 0; c < 2; ++c) {
            bytes.push_back(static_cast<char>(v & 0xff));
            bytes.push_back(static_cast<char>((v >> 8) & 0xff));
        }
    }
    kx::test::writeFile(path, bytes);
}

bool hasPartialFiles(const fs::path& dir)
{
    if (!fs::exists(dir))
        return false;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.path().string().find(".partial") != std::string::npos)
            return true;
    return false;
}

TEST(DenoiseSidecarTest, NamesComeFromTheStemAndLevel)
{
    struct Case {
        const char* source;
        int level;
        const char* name; // empty: no sidecar
    };
    const Case cases[] = {
        { "/media/interview.mp4", 2, "interview_2_highPassOff_denoised.m4a" },
        { "/media/a.b.c.wav", 0, "a.b.c_0_highPassOff_denoised.m4a" }, // only the last extension goes
        { "/media/.hidden", 1, ".hidden_1_highPassOff_denoised.m4a" },
        { "/media/Grüße.m4a", 3, "Grüße_3_highPassOff_denoised.m4a" },
        { "/media/", 1, "" },
        { "", 1, "" },
    };
    for (const auto& c : cases) {
        const auto path = dn::sidecarPathFor("/projects/p1", c.source, c.level);
        if (std::string(c.name).empty()) {
            EXPECT_TRUE(path.empty()) << c.source;
            continue;
        }
        EXPECT_EQ(path, fs::path("/projects/p1/Denoise") / kx::utf8ToPath(c.name)) << c.source;
    }
    EXPECT_EQ(dn::sidecarProjectUri(dn::sidecarPathFor("/p", "/m/interview.mp4", 2)),
        "kxTargetDirectory:///Denoise/interview_2_highPassOff_denoised.m4a");
}

TEST(DenoiseSidecarTest, EncodesTheCacheFileAsAacInM4a)
{
    kx::test::TempDir tmp("kx-sidecar");
    const auto pcm = tmp / "cache.pcm";
    writeTonePcm(pcm, 48000);
    const auto sidecar = tmp.path() / "project" / "Denoise" / "voice_1_highPassOff_denoised.m4a";
    ASSERT_TRUE(dn::writeDenoiseSidecarM4a(pcm, sidecar));
    ASSERT_TRUE(fs::exists(sidecar));
    EXPECT_FALSE(hasPartialFiles(tmp.path()));
    const std::string probe = kx::test::ffprobe(sidecar, "a:0", "stream=codec_name,sample_rate,channels");
    EXPECT_NE(probe.find("codec_name=aac"), std::string::npos) << probe;
    EXPECT_NE(probe.find("sample_rate=48000"), std::string::npos) << probe;
    EXPECT_NE(probe.find("channels=2"), std::string::npos) << probe;
    const std::string format = kx::test::ffprobe(sidecar, "", "format=format_name,duration");
    EXPECT_NE(format.find("mp4"), std::string::npos) << format;
    const auto at = format.find("duration=");
    ASSERT_NE(at, std::string::npos);
    EXPECT_NEAR(std::stod(format.substr(at + 9)), 1.0, 0.05);
}

TEST(DenoiseSidecarTest, FailuresLeaveNoPartialAndKeepTheOldSidecar)
{
    kx::test::TempDir tmp("kx-sidecar");
    const auto sidecar = tmp.path() / "Denoise" / "x_1_highPassOff_denoised.m4a";
    fs::create_directories(sidecar.parent_path());
    kx::test::writeFile(sidecar, "older sidecar");
    kx::test::LogCapture log;

    kx::test::writeFile(tmp / "tiny.pcm", "abc");
    EXPECT_FALSE(dn::writeDenoiseSidecarM4a(tmp / "tiny.pcm", sidecar));
    EXPECT_TRUE(log.contains("AudioDenoiseJob: PCM cache '"));
    EXPECT_TRUE(log.contains("' is empty; skipping .m4a"));

    EXPECT_FALSE(dn::writeDenoiseSidecarM4a(tmp / "missing.pcm", sidecar));
    EXPECT_TRUE(log.contains("' for .m4a encoding"));

    kx::test::writeFile(tmp / "blocker", "x");
    writeTonePcm(tmp / "ok.pcm", 4800);
    EXPECT_FALSE(dn::writeDenoiseSidecarM4a(tmp / "ok.pcm", tmp.path() / "blocker" / "Denoise" / "a.m4a"));
    EXPECT_TRUE(log.contains("AudioDenoiseJob: cannot create Denoise/ dir '"));

    EXPECT_EQ(kx::test::readFile(sidecar), "older sidecar");
    EXPECT_FALSE(hasPartialFiles(tmp.path()));
}

class BakeDenoiseSidecarsTest : public ::testing::Test {
protected:
    kx::test::TempDir tmp { "kx-bake" };
    dn::AudioDenoiseCache cache { tmp.path() / "cache" };
    std::string projectDir = (tmp.path() / "project").string();

    // A source file (its content only feeds the cache key) with a finished cache entry when asked.
    std::string source(const std::string& relative, int level, bool cached)
    {
        const auto path = tmp.path() / relative;
        fs::create_directories(path.parent_path());
        kx::test::writeFile(path, "source " + relative);
        if (cached) {
            auto writer = cache.openWriter(path.string(), level);
            kx::AudioPcmS16 chunk { 48000, 2, 0, std::vector<std::int16_t>(2 * 4800, 100) };
            EXPECT_TRUE(writer->append(chunk));
            EXPECT_TRUE(writer->finish());
        }
        return path.string();
    }

    static kx::VideoSlice slice(const std::string& path, bool enabled, int level)
    {
        kx::VideoSlice s;
        s.mediaInfo.imagePath = path;
        s.denoiseEnabled = enabled;
        s.denoiseLevel = level;
        return s;
    }

    static kx::MusicItem music(const std::string& path, bool enabled, int level)
    {
        kx::MusicItem m;
        m.path = path;
        m.denoiseEnabled = enabled;
        m.denoiseLevel = level;
        return m;
    }

    fs::path sidecar(const std::string& name) const { return tmp.path() / "project" / "Denoise" / name; }
};

TEST_F(BakeDenoiseSidecarsTest, WritesEachMissingSidecarOnceAndReportsUncachedItems)
{
    const std::string videoVoice = source("v/voice.mp4", 1, true);
    const std::string musicVoice = source("m/voice.wav", 1, true); // same stem and level: loses to the slice
    const std::string level7 = source("m/song.mp3", 1, true); // stored level 7 is level 1
    const std::string uncached = source("m/other.wav", 2, false);
    const std::string off = source("v/off.mp4", 1, true);

    kx::PageState page;
    page.videoTracks.resize(1);
    page.videoTracks[0].items = { slice(videoVoice, true, 1), slice(off, false, 1), slice("", true, 1) };
    page.audioTracks.resize(1);
    page.audioTracks[0].items = { music(musicVoice, true, 1), music(level7, true, 7), music(uncached, true, 2) };

    kx::test::LogCapture log;
    std::atomic<bool> stop { false };
    dn::bakeDenoiseSidecars(page, projectDir, stop, cache);

    EXPECT_TRUE(fs::exists(sidecar("voice_1_highPassOff_denoised.m4a")));
    EXPECT_TRUE(fs::exists(sidecar("song_1_highPassOff_denoised.m4a")));
    EXPECT_FALSE(fs::exists(sidecar("off_1_highPassOff_denoised.m4a")));
    EXPECT_FALSE(fs::exists(sidecar("other_2_highPassOff_denoised.m4a")));
    EXPECT_EQ(log.count("AudioDenoiseJob: .m4a sidecar written"), 2);
    EXPECT_EQ(log.count(spdlog::level::warn,
                  "bakeDenoiseSidecars: no denoised PCM cache for '" + uncached
                      + "' level 2; the shared project will carry denoiseParams without its .m4a"),
        1);

    // A second run keeps what exists and encodes nothing.
    log.clear();
    dn::bakeDenoiseSidecars(page, projectDir, stop, cache);
    EXPECT_EQ(log.count("AudioDenoiseJob: .m4a sidecar written"), 0);
    EXPECT_FALSE(hasPartialFiles(tmp.path()));
}

TEST_F(BakeDenoiseSidecarsTest, StopFlagEndsTheRunBetweenItems)
{
    const std::string a = source("a.wav", 1, true);
    kx::PageState page;
    page.audioTracks.resize(1);
    page.audioTracks[0].items = { music(a, true, 1) };
    std::atomic<bool> stop { true };
    dn::bakeDenoiseSidecars(page, projectDir, stop, cache);
    EXPECT_FALSE(fs::exists(sidecar("a_1_highPassOff_denoised.m4a")));
}

TEST_F(BakeDenoiseSidecarsTest, ProjectRelativePathsResolveAgainstTheProjectFolder)
{
    const std::string inProject = source("project/media/clip.wav", 1, true);
    (void)inProject;
    kx::PageState page;
    page.audioTracks.resize(1);
    page.audioTracks[0].items = { music("kxTargetDirectory:///media/clip.wav", true, 1) };
    std::atomic<bool> stop { false };
    dn::bakeDenoiseSidecars(page, projectDir, stop, cache);
    EXPECT_TRUE(fs::exists(sidecar("clip_1_highPassOff_denoised.m4a")));
}

} // namespace
