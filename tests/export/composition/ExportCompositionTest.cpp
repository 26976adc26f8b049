// Whole timelines exported and checked as a player would see them: the reference timeline (main
// clip with its tone, a 720p overlay, a title, music, a cover) probed for its streams and decoded
// for its pictures and sound against references ffmpeg computes from the same sources; a
// cross-dissolve with head and tail washes.

#include "export/ExportFrameAssembly.h"
#include "export/ExportPipeline.h"
#include "export/ExportSegmentBuilder.h"
#include "project/model/Model.h"
#include "project/project/Project.h"
#include "render/compositor/TransitionShaderRegistry.h"
#include "support/LogCapture.h"
#include "support/MediaFixtures.h"
#include "support/ProjectBuilder.h"
#include "support/RenderTestEnv.h"
#include "support/TempDir.h"

#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace kx {
namespace {

using test::kSecond;

std::string grayFilter(int n, int x, int y, int w, int h)
{
    return "select=eq(n\\," + std::to_string(n) + "),crop=" + std::to_string(w) + ":" + std::to_string(h) + ":"
        + std::to_string(x) + ":" + std::to_string(y) + ",format=gray";
}

// Luma of frame n of `file` inside a rectangle.
std::string grayRegion(const std::string& file, int n, int x, int y, int w, int h)
{
    return test::runProgram({ KX_FFMPEG, "-v", "error", "-i", file, "-map", "0:v:0", "-vf", grayFilter(n, x, y, w, h),
        "-frames:v", "1", "-f", "rawvideo", "-" });
}

double psnr(const std::string& a, const std::string& b)
{
    if (a.empty() || a.size() != b.size())
        return -1.0;
    double se = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double d = double(std::uint8_t(a[i])) - double(std::uint8_t(b[i]));
        se += d * d;
    }
    const double mse = se / double(a.size());
    return mse <= 1e-9 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Pixels of a and b further apart than `limit`.
int pixelsApart(const std::string& a, const std::string& b, int limit)
{
    if (a.size() != b.size())
        return -1;
    int n = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        n += std::abs(int(std::uint8_t(a[i])) - int(std::uint8_t(b[i]))) > limit;
    return n;
}

double meanOf(const std::string& a)
{
    double s = 0.0;
    for (const char c : a)
        s += std::uint8_t(c);
    return a.empty() ? -1.0 : s / double(a.size());
}

// RMS of the mono mix of the file's sound over [fromSec, fromSec + lengthSec).
double audioRms(const std::string& file, double fromSec, double lengthSec)
{
    const std::string raw = test::runProgram(
        { KX_FFMPEG, "-v", "error", "-i", file, "-map", "0:a:0", "-ac", "1", "-ar", "48000", "-f", "s16le", "-" });
    const auto* s = reinterpret_cast<const std::int16_t*>(raw.data());
    const std::size_t count = raw.size() / 2;
    const auto from = static_cast<std::size_t>(fromSec * 48000);
    const auto to = std::min(count, static_cast<std::size_t>((fromSec + lengthSec) * 48000));
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += double(s[i]) * s[i];
    return to > from ? std::sqrt(sum / double(to - from)) : -1.0;
}

std::string probe(const std::string& file, const std::vector<std::string>& args)
{
    std::vector<std::string> argv { KX_FFPROBE, "-v", "error" };
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(file);
    return test::runProgram(argv);
}

class Composition : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            GTEST_SKIP() << "needs Xvfb with the xcb platform";
        test::pinSoftwareRendererThreads();
        registerTransitionShaders(); // as the application does at start-up
    }
    test::TempDir m_dir;
};

struct ReferenceSources {
    std::string main;
    std::string overlay;
    std::string music;
};

ReferenceSources referenceSources()
{
    ReferenceSources r;
    test::ClipSpec main;
    main.width = 1920;
    main.height = 1080;
    main.fpsNum = 30;
    main.durationSec = 20.0;
    main.gop = 30;
    r.main = test::makeClip(main).string();
    test::ClipSpec overlay;
    overlay.width = 1280;
    overlay.height = 720;
    overlay.fpsNum = 30;
    overlay.durationSec = 10.0;
    overlay.videoSource = "testsrc";
    overlay.toneHz = 880.0;
    r.overlay = test::makeClip(overlay).string();
    test::ClipSpec music;
    music.video = false;
    music.durationSec = 20.0;
    music.audioCodec = "libmp3lame";
    music.container = "mp3";
    music.toneHz = 660.0;
    r.music = test::makeClip(music).string();
    return r;
}

TEST_F(Composition, ReferenceTimelineIsAPlayableMp4WithEveryLayerInPlace)
{
    const ReferenceSources src = referenceSources();
    Project project;
    test::ProjectBuilder b(project, 1);
    VideoSlice m = test::makeVideoSlice("m0", 0, 20 * kSecond);
    m.mediaInfo.imagePath = src.main;
    m.mediaInfo.durationUs = 20 * kSecond;
    b.mainSlice(m);
    b.overlay("o1", 2 * kSecond, 10 * kSecond);
    VideoSlice& o = b.page().videoTracks[1].items.back();
    o.mediaInfo.imagePath = src.overlay;
    o.mediaInfo.durationUs = 10 * kSecond;
    o.transform.posXNorm = 0.7;
    o.transform.posYNorm = 0.35;
    o.transform.scale = 2.4;
    b.text("t1", 1 * kSecond, 5 * kSecond);
    b.page().subtitleTracks[0].items.back().content = "KX TITLE";
    b.music("mu", 0, 20 * kSecond);
    b.page().audioTracks[0].items.back().path = src.music;
    b.page().audioTracks[0].items.back().durationUs = 20 * kSecond;

    ExportConfig c;
    c.segments = buildExportSegments(b.page(), {});
    for (ExportSegment& s : c.segments)
        s.fadeInUs = kSecond; // every sound fades in
    c.outputPath = (m_dir.path() / "reference.mp4").string();
    c.width = 1920;
    c.height = 1080;
    c.fps = 30;
    c.shaderDir = test::shaderSourceDir();
    QImage cover(1920, 1080, QImage::Format_RGBA8888);
    cover.fill(QColor(40, 200, 90));
    c.coverPath = (m_dir.path() / "cover.png").string();
    ASSERT_TRUE(cover.save(QString::fromStdString(c.coverPath)));

    ExportPipeline pipeline;
    ASSERT_EQ(pipeline.run(c, {}), 0);

    // Streams.
    EXPECT_EQ(probe(c.outputPath, { "-show_entries", "format=format_name", "-of", "default=nw=1" }),
        "format_name=mov,mp4,m4a,3gp,3g2,mj2\n");
    const double duration
        = std::stod(probe(c.outputPath, { "-show_entries", "format=duration", "-of", "default=nw=1:nk=1" }));
    EXPECT_GE(duration, 20.0 - 1.0 / 30);
    EXPECT_LE(duration, 20.0 + 1.0 / 30 + 2048.0 / 48000);
    EXPECT_EQ(probe(c.outputPath,
                  { "-select_streams", "v:0", "-count_frames", "-show_entries",
                      "stream=codec_name,width,height,pix_fmt,r_frame_rate,nb_read_frames", "-of", "default=nw=1" }),
        "codec_name=h264\nwidth=1920\nheight=1080\npix_fmt=yuv420p\nr_frame_rate=30/1\nnb_read_frames=600\n");
    EXPECT_EQ(test::ffprobe(c.outputPath, "a:0", "stream=codec_name,sample_rate,channels"),
        "codec_name=aac\nsample_rate=48000\nchannels=2\n");
    EXPECT_EQ(test::ffprobe(c.outputPath, "v:1", "stream=codec_name:stream_disposition=attached_pic"),
        "codec_name=mjpeg\nDISPOSITION:attached_pic=1\n");
    std::istringstream packets(
        probe(c.outputPath, { "-select_streams", "v:0", "-show_entries", "packet=pts,flags", "-of", "csv=p=0" }));
    std::string line;
    long long lastPts = -1;
    int count = 0;
    while (std::getline(packets, line)) {
        const auto comma = line.find(',');
        ASSERT_NE(comma, std::string::npos) << line;
        const long long pts = std::stoll(line.substr(0, comma));
        if (count == 0) {
            EXPECT_EQ(line.substr(comma + 1, 1), "K") << "the first packet is a keyframe";
        }
        EXPECT_GT(pts, lastPts) << "packet " << count;
        lastPts = pts;
        ++count;
    }
    EXPECT_EQ(count, 600);

    // Frames 0 and 1 are the cover.
    // The cover as BT.709 limited-range 4:2:0 (as encoded), then through the same luma filter.
    const std::string coverGray = test::runProgram({ KX_FFMPEG, "-v", "error", "-i", c.coverPath, "-vf",
        "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p,format=gray", "-f", "rawvideo", "-" });
    for (const int n : { 0, 1 })
        EXPECT_GT(psnr(grayRegion(c.outputPath, n, 0, 0, 1920, 1080), coverGray), 35.0) << "frame " << n;

    // The overlay's rectangle: at 3 s it shows the overlay's frame 30 scaled into it; before and
    // after its span it shows the main clip.
    const ExportSegment* ov = nullptr;
    for (const ExportSegment& s : c.segments)
        if (s.uuid == "o1")
            ov = &s;
    ASSERT_NE(ov, nullptr);
    const IntRect r = exportOverlayRect(*ov, 1280, 720, 0, 1920, 1080);
    ASSERT_GT(r.w, 32);
    ASSERT_GT(r.h, 18);
    ASSERT_GE(r.x, 0);
    ASSERT_GE(r.y, 0);
    ASSERT_LE(r.x + r.w, 1920);
    ASSERT_LE(r.y + r.h, 1080);
    // Inset by two pixels: edge pixels blend with what is around them.
    const int ix = r.x + 2, iy = r.y + 2, iw = (r.w - 4) & ~1, ih = (r.h - 4) & ~1;
    const std::string overlayRef = test::runProgram({ KX_FFMPEG, "-v", "error", "-i", src.overlay, "-vf",
        "select=eq(n\\,30),scale=" + std::to_string(r.w) + ":" + std::to_string(r.h)
            + ":flags=bilinear,crop=" + std::to_string(iw) + ":" + std::to_string(ih) + ":2:2,format=gray",
        "-frames:v", "1", "-f", "rawvideo", "-" });
    const double overlayPsnr = psnr(grayRegion(c.outputPath, 90, ix, iy, iw, ih), overlayRef);
    EXPECT_GT(overlayPsnr, 30.0);
    for (const int n : { 30, 390 }) {
        const double p = psnr(grayRegion(c.outputPath, n, ix, iy, iw, ih), grayRegion(src.main, n, ix, iy, iw, ih));
        EXPECT_GT(p, 30.0) << "the main clip shows in the overlay's place at frame " << n;
    }
    EXPECT_LT(psnr(grayRegion(c.outputPath, 90, ix, iy, iw, ih), grayRegion(src.main, 90, ix, iy, iw, ih)), 20.0);

    // The title's band (lower part of the canvas) differs from the main clip only inside 1-5 s.
    for (const auto& [n, inside] : std::vector<std::pair<int, bool>> {
             { 15, false }, { 45, true }, { 140, true }, { 160, false }, { 450, false } }) {
        const int apart = pixelsApart(
            grayRegion(c.outputPath, n, 0, 756, 1920, 324), grayRegion(src.main, n, 0, 756, 1920, 324), 80);
        if (inside)
            EXPECT_GT(apart, 500) << "title pixels at frame " << n;
        else
            EXPECT_LT(apart, 50) << "no title pixels at frame " << n;
    }

    // Sound fades in.
    EXPECT_LT(audioRms(c.outputPath, 0.0, 0.1) * 4, audioRms(c.outputPath, 2.0, 0.1));
    EXPECT_GT(audioRms(c.outputPath, 2.0, 0.1), 1000.0);
}

// A clip of one flat colour (limited-range luma `y`, neutral chroma), with a tone.
std::string flatClip(const test::TempDir& dir, const std::string& name, int y, double seconds)
{
    const std::string path = (dir.path() / (name + ".mp4")).string();
    char colour[16];
    std::snprintf(colour, sizeof colour, "0x%02x%02x%02x", y, y, y);
    int rc = 0;
    test::runProgram({ KX_FFMPEG, "-v", "error", "-y", "-f", "lavfi", "-i",
                         std::string("color=c=") + colour + ":size=320x180:rate=30:duration=" + std::to_string(seconds),
                         "-vf", "format=yuv420p", "-c:v", "libx264", "-g", "15", path },
        &rc);
    return rc == 0 ? path : std::string();
}

TEST_F(Composition, CrossDissolveMixesBothSidesAndWashesAtHeadAndTail)
{
    const std::string dark = flatClip(m_dir, "dark", 70, 2.0);
    const std::string light = flatClip(m_dir, "light", 180, 2.0);
    ASSERT_FALSE(dark.empty());
    ASSERT_FALSE(light.empty());
    Project project;
    test::ProjectBuilder b(project, 0);
    VideoSlice a = test::makeVideoSlice("a", 0, 2 * kSecond);
    a.mediaInfo.imagePath = dark;
    a.mediaInfo.durationUs = 2 * kSecond;
    VideoSlice s = test::makeVideoSlice("b", 2 * kSecond, 2 * kSecond);
    s.mediaInfo.imagePath = light;
    s.mediaInfo.durationUs = 2 * kSecond;
    b.mainSlice(a).mainSlice(s);
    ExportConfig c;
    c.segments = buildExportSegments(b.page(), {});
    c.outputPath = (m_dir.path() / "dissolve.mp4").string();
    c.width = 320;
    c.height = 180;
    c.fps = 30;
    c.shaderDir = test::shaderSourceDir();
    TransitionSpan cross;
    cross.type = 3;
    cross.placement = transition_placement::Between;
    cross.startUs = 1500000;
    cross.endUs = 2500000;
    cross.outgoingUuid = "a";
    cross.incomingUuid = "b";
    TransitionSpan head;
    head.type = 1; // through black
    head.placement = transition_placement::Head;
    head.startUs = 0;
    head.endUs = 500000;
    head.incomingUuid = "a";
    TransitionSpan tail;
    tail.type = 2; // through white
    tail.placement = transition_placement::Tail;
    tail.startUs = 3500000;
    tail.endUs = 4000000;
    tail.outgoingUuid = "b";
    c.transitions = { cross, head, tail };
    ExportPipeline pipeline;
    ASSERT_EQ(pipeline.run(c, {}), 0);

    const auto meanY = [&](int n) { return meanOf(grayRegion(c.outputPath, n, 0, 0, 320, 180)); };
    const double left = meanY(30);
    const double right = meanY(90);
    EXPECT_NEAR(left, meanOf(grayRegion(dark, 30, 0, 0, 320, 180)), 4);
    EXPECT_NEAR(right, meanOf(grayRegion(light, 30, 0, 0, 320, 180)), 4);
    EXPECT_NEAR(meanY(60), (left + right) / 2, 8) << "the middle frame of the dissolve";
    EXPECT_LT(meanY(50), meanY(60));
    EXPECT_LT(meanY(60), meanY(70));
    EXPECT_LT(meanY(0), 24.0) << "the head starts in black";
    EXPECT_GT(meanY(8), meanY(0) + 15) << "and clears";
    EXPECT_GT(meanY(119), 225.0) << "the tail ends in white";
}

} // namespace
} // namespace kx

namespace kx {
namespace {

TEST_F(Composition, SourceThatFailsMidExportStopsTheRun)
{
    test::ClipSpec spec;
    spec.width = 320;
    spec.height = 180;
    spec.fpsNum = 30;
    spec.durationSec = 2.0;
    spec.gop = 10;
    spec.extraArgs = { "-movflags", "+faststart" };
    const std::filesystem::path whole = test::makeClip(spec);
    // Index first, media after: cut in half, the second second has no data.
    const std::filesystem::path cut = m_dir.path() / "cut.mp4";
    std::filesystem::copy_file(whole, cut);
    std::filesystem::resize_file(cut, std::filesystem::file_size(whole) / 2);

    Project project;
    test::ProjectBuilder b(project, 0);
    VideoSlice s = test::makeVideoSlice("m0", 0, 2 * kSecond);
    s.mediaInfo.imagePath = cut.string();
    s.mediaInfo.durationUs = 2 * kSecond;
    b.mainSlice(s);
    ExportConfig c;
    c.segments = buildExportSegments(b.page(), {});
    c.outputPath = (m_dir.path() / "cut-out.mp4").string();
    c.width = 320;
    c.height = 180;
    c.fps = 30;
    c.shaderDir = test::shaderSourceDir();
    test::LogCapture log;
    ExportPipeline pipeline;
    EXPECT_EQ(pipeline.run(c, {}), export_result::kRendererFail);
    EXPECT_TRUE(log.contains("ExportPipeline: source '" + cut.string() + "' failed mid-export at t="));
    // The frames made before the failure are flushed and the file is closed with its trailer.
    const std::string frames = probe(c.outputPath,
        { "-count_frames", "-select_streams", "v:0", "-show_entries", "stream=nb_read_frames", "-of",
            "default=nw=1:nk=1" });
    const int n = std::atoi(frames.c_str());
    EXPECT_GT(n, 10) << frames;
    EXPECT_LT(n, 60);
    EXPECT_NE(probe(c.outputPath, { "-show_entries", "format=format_name" }).find("mp4"), std::string::npos);
}

TEST_F(Composition, RenderOnlyPhaseFiguresArePerFrameRendered)
{
    const std::string grey = flatClip(m_dir, "grey", 120, 0.5);
    ASSERT_FALSE(grey.empty());
    Project project;
    test::ProjectBuilder b(project, 0);
    VideoSlice s = test::makeVideoSlice("m0", 0, kSecond / 2);
    s.mediaInfo.imagePath = grey;
    s.mediaInfo.durationUs = kSecond / 2;
    b.mainSlice(s);
    ExportConfig c;
    c.segments = buildExportSegments(b.page(), {});
    c.width = 320;
    c.height = 180;
    c.fps = 30;
    c.shaderDir = test::shaderSourceDir();
    c.outputPath = (m_dir.path() / "unused.mp4").string();
    c.renderOnly = true;
    int rendered = 0;
    c.frameSink = [&](ExportRenderedFrame&&) {
        ++rendered;
        return true;
    };
    test::LogCapture log;
    ExportPipeline pipeline;
    ASSERT_EQ(pipeline.run(c, {}), 0);
    EXPECT_EQ(rendered, 15);
    EXPECT_TRUE(log.contains("ExportPipeline: phase breakdown"));
    EXPECT_FALSE(log.contains("compose=n/a")) << "figures are divided by the frames rendered";
    EXPECT_FALSE(log.contains("readback=0.0ms (0.00ms/frame)")) << "the frames read back are counted too";
}

} // namespace
} // namespace kx

namespace kx {
namespace {

TEST_F(Composition, PhotosFormTheCanvasAndSitAsOverlays)
{
    QImage red(320, 180, QImage::Format_RGBA8888);
    red.fill(QColor(230, 30, 30));
    const std::string redPath = (m_dir.path() / "red.png").string();
    ASSERT_TRUE(red.save(QString::fromStdString(redPath)));
    QImage blue(160, 90, QImage::Format_RGBA8888);
    blue.fill(QColor(30, 30, 230));
    const std::string bluePath = (m_dir.path() / "blue.png").string();
    ASSERT_TRUE(blue.save(QString::fromStdString(bluePath)));

    Project project;
    test::ProjectBuilder b(project, 1);
    VideoSlice base = test::makePhotoSlice("p0", 0, kSecond);
    base.mediaInfo.imagePath = redPath;
    b.mainSlice(base);
    VideoSlice pip = test::makePhotoSlice("p1", 0, kSecond);
    pip.mediaInfo.imagePath = bluePath;
    pip.transform.posXNorm = 0.25;
    pip.transform.posYNorm = 0.25;
    b.page().videoTracks[1].items.push_back(pip);
    ExportConfig c;
    c.segments = buildExportSegments(b.page(), {});
    c.outputPath = (m_dir.path() / "photos.mp4").string();
    c.width = 320;
    c.height = 180;
    c.fps = 30;
    c.shaderDir = test::shaderSourceDir();
    ExportPipeline pipeline;
    ASSERT_EQ(pipeline.run(c, {}), 0);

    const ExportSegment* ov = nullptr;
    for (const ExportSegment& s : c.segments)
        if (s.uuid == "p1")
            ov = &s;
    ASSERT_NE(ov, nullptr);
    const IntRect r = exportOverlayRect(*ov, 160, 90, 0, 320, 180);
    ASSERT_GT(r.w, 8);
    ASSERT_GT(r.h, 8);
    // BT.709 luma of red (230, 30, 30) and blue (30, 30, 230), back in full range through the gray filter.
    const double redY = meanOf(grayRegion(c.outputPath, 10, 250, 140, 60, 30));
    const double blueY = meanOf(grayRegion(c.outputPath, 10, r.x + 3, r.y + 3, (r.w - 6) & ~1, (r.h - 6) & ~1));
    EXPECT_NEAR(redY, 73.0, 8.0) << "the main-track photo covers the canvas";
    EXPECT_NEAR(blueY, 44.5, 8.0) << "the overlay photo sits in its rectangle";
}

} // namespace
} // namespace kx

namespace kx {
namespace {

TEST_F(Composition, KeyframedOpacityIsEvaluatedEveryFrame)
{
    QImage red(320, 180, QImage::Format_RGBA8888);
    red.fill(QColor(230, 30, 30));
    const std::string redPath = (m_dir.path() / "red.png").string();
    ASSERT_TRUE(red.save(QString::fromStdString(redPath)));
    QImage white(160, 90, QImage::Format_RGBA8888);
    white.fill(QColor(255, 255, 255));
    const std::string whitePath = (m_dir.path() / "white.png").string();
    ASSERT_TRUE(white.save(QString::fromStdString(whitePath)));

    Project project;
    test::ProjectBuilder b(project, 1);
    VideoSlice base = test::makePhotoSlice("p0", 0, 2 * kSecond);
    base.mediaInfo.imagePath = redPath;
    b.mainSlice(base);
    VideoSlice pip = test::makePhotoSlice("p1", 0, 2 * kSecond);
    pip.mediaInfo.imagePath = whitePath;
    pip.transform.posXNorm = 0.5;
    pip.transform.posYNorm = 0.5;
    pip.transform.scale = 1.5; // centred: an identity placement keeps the default corner
    Keyframe k0;
    k0.positionX = 0.5;
    k0.positionY = 0.5;
    k0.scale = 1.5;
    k0.alpha = 0.0;
    Keyframe k1 = k0;
    k1.timeOffsetUs = 2 * kSecond;
    k1.alpha = 1.0;
    pip.keyframeContext.keyframeArray = { k0, k1 };
    b.page().videoTracks[1].items.push_back(pip);
    ExportConfig c;
    c.segments = buildExportSegments(b.page(), {});
    c.outputPath = (m_dir.path() / "keyframes.mp4").string();
    c.width = 320;
    c.height = 180;
    c.fps = 30;
    c.shaderDir = test::shaderSourceDir();
    ExportPipeline pipeline;
    ASSERT_EQ(pipeline.run(c, {}), 0);

    // A small patch at the centre, inside the overlay whatever its size.
    const auto centre = [&](int n) { return meanOf(grayRegion(c.outputPath, n, 150, 80, 20, 20)); };
    const double redY = 73.0;
    const double whiteY = 255.0;
    for (const int n : { 1, 30, 59 }) {
        const double alpha = n / 60.0;
        EXPECT_NEAR(centre(n), redY + (whiteY - redY) * alpha, 12.0) << "frame " << n;
    }
}

} // namespace
} // namespace kx
