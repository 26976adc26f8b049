// The replacement probe against ffprobe's own reading of generated files, its refusals of bad
// input, and the dating of media files.
#include "../import/ImportFixture.h"

#include "session/ReplaceAssetProbe.h"
#include "session/detail/MediaFileFacts.h"
#include "support/LogCapture.h"
#include "utils/files/FileTimes.h"

#include <QImage>

#include <fstream>

namespace kx::test {
namespace {

std::int64_t probeInt(const std::filesystem::path& f, const std::string& stream, const std::string& key)
{
    const std::string out = ffprobe(f, stream, key);
    const auto eq = out.find('=');
    if (eq == std::string::npos)
        return 0;
    return std::stoll(out.substr(eq + 1));
}

double probeDouble(const std::filesystem::path& f, const std::string& stream, const std::string& key)
{
    const std::string out = ffprobe(f, stream, key);
    const auto eq = out.find('=');
    return eq == std::string::npos ? 0.0 : std::stod(out.substr(eq + 1));
}

// The rotation ffprobe reports for the first video stream (side data), 0 when none.
int probeRotation(const std::filesystem::path& f)
{
    const std::string out = ffprobe(f, "v:0", "stream_side_data=rotation");
    const auto eq = out.find("rotation=");
    if (eq == std::string::npos)
        return 0;
    // ffprobe gives the display matrix's counter-clockwise angle; the editor stores clockwise.
    const int ccw = std::stoi(out.substr(eq + 9));
    return ((-ccw % 360) + 360) % 360;
}

class ReplaceProbeTest : public ImportTest { };

TEST_F(ReplaceProbeTest, VideosAreMeasuredAsFfprobeSeesThem)
{
    struct Case {
        const char* name;
        double seconds;
        int rotation;
        int width;
        int height;
    };
    const Case cases[] = {
        { "upright", 1.0, 0, 320, 240 },
        { "quarter turn", 2.0, 90, 320, 240 },
        { "half turn", 1.5, 180, 160, 96 },
        { "three quarters", 1.2, 270, 256, 144 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = clip(c.seconds, c.rotation, c.width, c.height);
        const int rotation = probeRotation(file);
        ASSERT_EQ(rotation, c.rotation) << "fixture rotation";
        const std::int64_t codedW = probeInt(file, "v:0", "stream=width");
        const std::int64_t codedH = probeInt(file, "v:0", "stream=height");
        const auto expectedUs = static_cast<std::int64_t>(probeDouble(file, "", "format=duration") * 1e6);

        const ReplaceAssetProbe probe = probeReplaceAsset(q(file));
        ASSERT_TRUE(probe.ok);
        EXPECT_EQ(probe.mediaInfo.type, media_type::Video);
        EXPECT_NEAR(static_cast<double>(probe.durationUs), static_cast<double>(expectedUs), 50000.0);
        EXPECT_EQ(probe.mediaInfo.durationUs, probe.durationUs);
        EXPECT_EQ(probe.rotation90Steps, rotation / 90);
        const bool turned = rotation % 180 != 0;
        EXPECT_EQ(probe.mediaInfo.imageWidth, turned ? codedH : codedW);
        EXPECT_EQ(probe.mediaInfo.imageHeight, turned ? codedW : codedH);
        EXPECT_EQ(probe.mediaInfo.originalFileName, file.filename().string());
        EXPECT_TRUE(probe.mediaInfo.hasAudio);
        EXPECT_GT(probe.mediaInfo.fps, 0.0);

        const ReplacementAssetInfo info = probeReplacementAsset(q(file));
        EXPECT_TRUE(info.ok);
        EXPECT_FALSE(info.isImage);
        EXPECT_EQ(info.durationUs, probe.durationUs);
        EXPECT_EQ(info.rotation90Steps, probe.rotation90Steps);
    }
}

TEST_F(ReplaceProbeTest, PhotosKeepTheirShownSizeAndThreeSeconds)
{
    struct Case {
        const char* name;
        std::filesystem::path file;
        int width;
        int height;
        bool image;
    };
    // HEIC from heif-enc; a GIF is a video path (animated pictures play as video).
    const std::filesystem::path png = makeImage(200, 120, "png");
    const std::filesystem::path heic = dir.path() / "photo.heic";
    int rc = 0;
    std::string err;
    runProgram({ "heif-enc", "-q", "90", png.string(), "-o", heic.string() }, &rc, &err);
    ASSERT_EQ(rc, 0) << err;
    ClipSpec gifSpec;
    gifSpec.width = 64;
    gifSpec.height = 48;
    gifSpec.audio = false;
    gifSpec.videoCodec = "gif";
    gifSpec.pixelFormat = "rgb8";
    gifSpec.container = "gif";
    gifSpec.durationSec = 0.5;
    const Case cases[] = {
        { "png", png, 200, 120, true },
        { "jpeg", makeImage(160, 90, "jpg"), 160, 90, true },
        { "heic (size from the container)", heic, 200, 120, true },
        { "gif", makeClip(gifSpec), 64, 48, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReplaceAssetProbe probe = probeReplaceAsset(q(c.file));
        ASSERT_TRUE(probe.ok);
        if (c.image) {
            EXPECT_EQ(probe.mediaInfo.type, media_type::Photo);
            EXPECT_EQ(probe.durationUs, 3000000);
            EXPECT_EQ(probe.rotation90Steps, 0);
            EXPECT_EQ(probe.mediaInfo.durationUs, 0);
            EXPECT_EQ(probe.mediaInfo.imageWidth, c.width);
            EXPECT_EQ(probe.mediaInfo.imageHeight, c.height);
        } else {
            EXPECT_EQ(probe.mediaInfo.type, media_type::Video);
            EXPECT_TRUE(probe.mediaInfo.isGif);
            EXPECT_EQ(probe.mediaInfo.imageWidth, c.width);
            EXPECT_EQ(probe.mediaInfo.imageHeight, c.height);
        }
        EXPECT_EQ(probeReplacementAsset(q(c.file)).isImage, c.image);
    }
}

TEST_F(ReplaceProbeTest, UnreadableCandidatesAreRefusedWithTheirReason)
{
    const std::filesystem::path empty = dir.path() / "empty.mp4";
    std::ofstream(empty).flush();
    const std::filesystem::path text = dir.path() / "notes.mp4";
    std::ofstream(text) << "just some text, not a movie\n";
    const std::filesystem::path badPng = dir.path() / "broken.png";
    std::ofstream(badPng) << "\x89PNG\r\n\x1a\n-truncated";
    const std::filesystem::path audioOnly = [] {
        ClipSpec s;
        s.video = false; // an .mp4 holding only sound
        return makeClip(s);
    }();
    const std::filesystem::path notMedia = dir.path() / "readme.txt";
    std::ofstream(notMedia) << "hello";
    struct Case {
        const char* name;
        std::filesystem::path file;
        const char* probeLog; // "" when the probe is not reached
        const char* classifyLog;
    };
    const Case cases[] = {
        { "zero bytes", empty, "probe.open failed for", "probe failed for" },
        { "text renamed .mp4", text, "probe.open failed for", "probe failed for" },
        { "missing", dir.path() / "gone.mov", "probe.open failed for", "probe failed for" },
        { "damaged photo", badPng, "image load failed for", "probe failed for" },
        { "sound only", audioOnly, "has no video stream", "probe failed for" },
        { "not media", notMedia, "", "unsupported asset type" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        const ReplacementAssetInfo info = probeReplacementAsset(q(c.file));
        EXPECT_FALSE(info.ok);
        EXPECT_FALSE(info.isImage);
        EXPECT_EQ(info.durationUs, 0);
        EXPECT_EQ(info.rotation90Steps, 0);
        std::string seen;
        for (const std::string& line : log.lines())
            seen += line + "\n";
        if (*c.probeLog)
            EXPECT_TRUE(log.contains("probeReplaceAsset: ") && log.contains(c.probeLog)) << seen;
        if (*c.classifyLog)
            EXPECT_TRUE(log.contains(std::string("probeReplacementAsset: ") + c.classifyLog)) << c.name;
    }
}

TEST_F(ReplaceProbeTest, FilesAreDatedByTheirTagElseTheirModificationTime)
{
    ClipSpec tagged;
    tagged.durationSec = 0.4;
    tagged.extraArgs = { "-metadata", "creation_time=2021-03-04T05:06:07.000000Z" };
    const auto withTag = makeClip(tagged);
    const auto plain = makeImage(32, 32, "png");
    const std::filesystem::path missing = dir.path() / "nothing-here.mp4";
    {
        LogCapture log;
        EXPECT_EQ(session_detail::fileCreationDateMs(withTag.string()), 1614834367000);
        EXPECT_TRUE(log.contains("source=container-metadata"));
    }
    {
        LogCapture log;
        EXPECT_EQ(session_detail::fileCreationDateMs(plain.string()), fileModifiedTimeMs(plain));
        EXPECT_TRUE(log.contains("source=file-mtime"));
    }
    {
        LogCapture log;
        EXPECT_LE(session_detail::fileCreationDateMs(missing.string()), 0);
        EXPECT_TRUE(log.contains("source=unavailable"));
        EXPECT_TRUE(log.contains("date='-'"));
    }
    EXPECT_TRUE(session_detail::isGifPath(QStringLiteral("/a/B.GIF")));
    EXPECT_FALSE(session_detail::isGifPath(QStringLiteral("/a/b.gifv")));
}

} // namespace
} // namespace kx::test
