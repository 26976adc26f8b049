// The noise-removal PCM cache: key material, file names, atomic writers and random-access reads.
#include "core/audio/denoise/AudioDenoiseCache.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "utils/DebugSwitches.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;
using kx::core::audio::denoise::AudioDenoiseCache;

std::string sha1Hex(const std::string& text)
{
    return QCryptographicHash::hash(
        QByteArray(text.data(), static_cast<qsizetype>(text.size())), QCryptographicHash::Sha1)
        .toHex()
        .toStdString();
}

// A chunk of `frames` stereo frames whose left sample is the frame number and right its negative.
kx::AudioPcmS16 rampChunk(int first, int frames, int channels = 2)
{
    kx::AudioPcmS16 chunk;
    chunk.sampleRate = 48000;
    chunk.channels = channels;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            chunk.samples.push_back(static_cast<std::int16_t>(c == 0 ? (first + i) % 30000 : -((first + i) % 30000)));
    return chunk;
}

struct OverrideGuard {
    ~OverrideGuard() { kx::debug::switches().postFilterBetaOverride.set(-1.0f); }
};

class AudioDenoiseCacheTest : public ::testing::Test {
protected:
    kx::test::TempDir tmp { "kx-denoise-cache" };
    AudioDenoiseCache cache { tmp.path() / "cache" / "kx" / "denoise" };
    std::string source = (tmp.path() / "voice.wav").string();

    void SetUp() override { kx::test::writeFile(source, std::string(1000, 'x')); }

    // Writes a finished cache file of `frames` ramp frames for the source.
    void writeCacheFile(int frames, int level = 1)
    {
        auto writer = cache.openWriter(source, level);
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(writer->append(rampChunk(0, frames)));
        ASSERT_TRUE(writer->finish());
    }
};

TEST_F(AudioDenoiseCacheTest, KeyIsTheSha1OfPathSizeTimeVersionAndOverride)
{
    OverrideGuard guard;
    const auto ticks = fs::last_write_time(source).time_since_epoch().count();
    const std::string material = source + "|1000|" + std::to_string(ticks) + "|v7";
    EXPECT_EQ(cache.keyFor(source, 1), sha1Hex(material) + "_L1");
    EXPECT_EQ(cache.pathFor(source, 2), cache.dir() / (sha1Hex(material) + "_L2.pcm"));

    kx::debug::switches().postFilterBetaOverride.set(0.03f);
    EXPECT_EQ(cache.keyFor(source, 1), sha1Hex(material + "|pf30") + "_L1");
    kx::debug::switches().postFilterBetaOverride.set(0.0f);
    EXPECT_EQ(cache.keyFor(source, 1), sha1Hex(material + "|pf0") + "_L1");
}

TEST_F(AudioDenoiseCacheTest, KeyFollowsTheExactSpellingAndTheFileState)
{
    const std::string respelled = (tmp.path() / "." / "voice.wav").string();
    EXPECT_NE(cache.keyFor(source, 1), cache.keyFor(respelled, 1));
    EXPECT_EQ(cache.keyFor(source, 1).size(), 43u);
    EXPECT_NE(cache.keyFor(source, 1), cache.keyFor(source, 2));

    writeCacheFile(100);
    const auto oldPath = cache.pathFor(source, 1);
    EXPECT_TRUE(cache.has(source, 1));
    fs::last_write_time(source, fs::last_write_time(source) + std::chrono::seconds(5));
    EXPECT_NE(cache.pathFor(source, 1), oldPath);
    EXPECT_FALSE(cache.has(source, 1));
    EXPECT_TRUE(fs::exists(oldPath)); // left behind, never read again

    EXPECT_EQ(cache.keyFor((tmp.path() / "missing.wav").string(), 1), "");
    EXPECT_EQ(cache.keyFor(tmp.path().string(), 1), ""); // a folder is no source
    EXPECT_TRUE(cache.pathFor("", 1).empty());
    EXPECT_FALSE(cache.has("", 1));
    EXPECT_EQ(cache.openWriter((tmp.path() / "missing.wav").string(), 1), nullptr);
}

TEST_F(AudioDenoiseCacheTest, ReadsFramesAtRoundedOffsetsAndPadsWithSilence)
{
    writeCacheFile(4800);
    kx::AudioPcmS16 out;
    ASSERT_TRUE(cache.readPcmAt(source, 1, 0, 9600, 48000, 2, out));
    EXPECT_EQ(out.sampleRate, 48000);
    EXPECT_EQ(out.channels, 2);
    EXPECT_EQ(out.startUs, 0);
    ASSERT_EQ(out.samples.size(), 19200u);
    EXPECT_EQ(out.samples[2 * 4799], 4799);
    EXPECT_EQ(out.samples[2 * 4799 + 1], -4799);
    for (std::size_t i = 2 * 4800; i < out.samples.size(); ++i)
        ASSERT_EQ(out.samples[i], 0) << i;

    struct Case {
        std::int64_t startUs;
        int firstFrame;
    };
    for (const Case c : { Case { 10, 0 }, Case { 11, 1 }, Case { 20833, 1000 }, Case { 99989, 4799 } }) {
        ASSERT_TRUE(cache.readPcmAt(source, 1, c.startUs, 1, 48000, 2, out)) << c.startUs;
        EXPECT_EQ(out.samples[0], c.firstFrame) << c.startUs;
        EXPECT_EQ(out.startUs, c.startUs);
    }

    kx::test::LogCapture log;
    out.samples.assign(3, 7);
    EXPECT_FALSE(cache.readPcmAt(source, 1, 100000, 10, 48000, 2, out)); // frame 4800: past the end
    EXPECT_EQ(out.samples, (std::vector<std::int16_t> { 7, 7, 7 })); // untouched
    EXPECT_EQ(log.count(spdlog::level::warn, "reason=offset_eof"), 1);
    EXPECT_TRUE(log.contains("byteOffset=19200"));
}

TEST_F(AudioDenoiseCacheTest, LongFileMapsOneSecondToFrame48000)
{
    writeCacheFile(48001);
    kx::AudioPcmS16 out;
    ASSERT_TRUE(cache.readPcmAt(source, 1, 1000000, 1, 48000, 2, out));
    EXPECT_EQ(out.samples[0], 48000 % 30000);
}

TEST_F(AudioDenoiseCacheTest, FailureReasonsAreLoggedOncePerSourceLevelAndReason)
{
    kx::AudioPcmS16 out;
    out.samples = { 1, 2 };
    kx::test::LogCapture log;
    // The format mismatch is logged on every call and never reaches the file.
    EXPECT_FALSE(cache.readPcmAt(source, 1, 0, 100, 44100, 2, out));
    EXPECT_FALSE(cache.readPcmAt(source, 1, 0, 100, 48000, 1, out));
    EXPECT_EQ(log.count(spdlog::level::warn, "cache is fixed at 48000/2"), 2);

    // No cache file yet: "open_fail" once per level.
    EXPECT_FALSE(cache.readPcmAt(source, 1, 0, 100, 48000, 2, out));
    EXPECT_FALSE(cache.readPcmAt(source, 1, 0, 100, 48000, 2, out));
    EXPECT_FALSE(cache.readPcmAt(source, 3, 0, 100, 48000, 2, out));
    EXPECT_EQ(log.count(spdlog::level::warn, "reason=open_fail"), 2);

    EXPECT_FALSE(cache.readPcmAt(source, 1, -1, 100, 48000, 2, out));
    EXPECT_FALSE(cache.readPcmAt(source, 1, 0, 0, 48000, 2, out));
    EXPECT_EQ(log.count(spdlog::level::warn, "reason=bad_args"), 1);
    const std::string missing = (tmp.path() / "gone.wav").string();
    EXPECT_FALSE(cache.readPcmAt(missing, 1, 0, 10, 48000, 2, out));
    EXPECT_EQ(
        log.count(spdlog::level::warn, "reason=key_empty src='" + missing + "' cachePath='' cacheExists=false"), 1);

    // An empty file and a file shorter than one frame.
    fs::create_directories(cache.dir());
    kx::test::writeFile(cache.pathFor(source, 2), "");
    EXPECT_FALSE(cache.readPcmAt(source, 2, 0, 10, 48000, 2, out));
    EXPECT_EQ(log.count(spdlog::level::warn, "reason=empty_file"), 1);
    EXPECT_EQ(out.samples, (std::vector<std::int16_t> { 1, 2 }));
    kx::test::writeFile(cache.pathFor(source, 0), "abc");
    ASSERT_TRUE(cache.readPcmAt(source, 0, 0, 10, 48000, 2, out));
    EXPECT_EQ(out.samples, std::vector<std::int16_t>(20, 0)); // no whole frame: silence
}

TEST_F(AudioDenoiseCacheTest, WritersPublishOnlyFinishedFiles)
{
    const auto finalPath = cache.pathFor(source, 1);
    {
        auto writer = cache.openWriter(source, 1);
        ASSERT_NE(writer, nullptr);
        EXPECT_EQ(writer->partialPath(), fs::path(finalPath.string() + ".partial"));
        EXPECT_TRUE(writer->append(rampChunk(0, 10)));
        EXPECT_TRUE(fs::exists(writer->partialPath()));
        EXPECT_FALSE(cache.has(source, 1));
    } // destroyed while open: the partial file goes
    EXPECT_FALSE(fs::exists(finalPath.string() + ".partial"));
    EXPECT_FALSE(fs::exists(finalPath));

    {
        kx::test::LogCapture log;
        auto writer = cache.openWriter(source, 1);
        EXPECT_TRUE(writer->append(kx::AudioPcmS16 { 48000, 2, 0, {} }));
        EXPECT_FALSE(writer->append(rampChunk(0, 10, 1)));
        EXPECT_TRUE(log.contains("AudioDenoiseCache::Writer::append: channels=1 (expected 2)"));
        EXPECT_TRUE(writer->discard());
        EXPECT_FALSE(fs::exists(writer->partialPath()));
        EXPECT_FALSE(writer->finish());
        EXPECT_FALSE(fs::exists(finalPath));
    }

    // Two writers for one key write separate partial files; the last finish wins.
    auto first = cache.openWriter(source, 1);
    auto second = cache.openWriter(source, 1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first->partialPath(), second->partialPath());
    EXPECT_TRUE(first->append(rampChunk(0, 10)));
    EXPECT_TRUE(second->append(rampChunk(0, 20)));
    EXPECT_TRUE(first->finish());
    EXPECT_EQ(fs::file_size(finalPath), 40u);
    EXPECT_TRUE(second->finish());
    EXPECT_EQ(fs::file_size(finalPath), 80u);
    for (const auto& entry : fs::directory_iterator(cache.dir()))
        EXPECT_EQ(entry.path().extension(), ".pcm") << entry.path();
}

TEST(AudioDenoiseCacheFolderTest, UnreachableFolderWarnsAndRefusesWriters)
{
    kx::test::TempDir tmp("kx-denoise-cache");
    kx::test::writeFile(tmp / "blocker", "x");
    const std::string source = (tmp / "a.wav").string();
    kx::test::writeFile(source, "abcd");
    kx::test::LogCapture log;
    AudioDenoiseCache cache(tmp / "blocker" / "denoise");
    EXPECT_EQ(log.count(spdlog::level::warn, "AudioDenoiseCache: failed to create '"), 1) << log.dump();
    EXPECT_EQ(cache.openWriter(source, 1), nullptr);
    EXPECT_TRUE(log.contains("AudioDenoiseCache::Writer: cannot open '"));
}

} // namespace
