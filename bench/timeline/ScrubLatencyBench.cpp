// Scrub latency through the timeline view model, against an in-process libav anchor.
//
// A session holds one 1080p30 H.264 main-track slice (keyframes every 2 s or every 10 s). For each
// of 24 cold random targets t: the preview's caches of the file are flushed, the view model gets
// beginScrub / scrubTo(t), and a simulated renderer posts the preview's frame requests for the
// session's playhead (the preview's own request builder over the composed snapshot) and peeks slot
// 0 until it shows the frame nearest t; the time from scrubTo to that frame is one sample. The
// anchor opens the same file once with libav (same decoder thread count: automatic), and for each
// target seeks, decodes to the frame nearest t and scales it to 960 x 540 (the preview's
// interactive-scrub bound). Warm: 8 targets visited once, then revisited without flushing.
//
// Counters (milliseconds and ratios of one run): cold_med, cold_p95, anchor_med, anchor_p95,
// ratio_med = cold_med / anchor_med, ratio_p95 = cold_p95 / anchor_p95, warm_med,
// warm_over_cold = warm_med / cold_med, warm2_over_cold (a second round of revisits) and
// spaced_over_cold (revisits 60 ms apart, beyond the provider's interactive decode pacing).
#include "support/MediaFixtures.h"
#include "support/ProjectBuilder.h"
#include "support/TempDir.h"

#include "core/preview/PreviewFrameProvider.h"
#include "project/project/Project.h"
#include "session/EditorSession.h"
#include "ui/preview/renderer/VideoFrameRequests.h"
#include "ui/timeline/viewmodel/TimelineViewModel.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace kx;
using Clock = std::chrono::steady_clock;

constexpr int kFps = 30;
constexpr double kClipSeconds = 20.0;
constexpr std::int64_t kFrameUs = 1000000 / kFps + 1;
constexpr int kColdTargets = 24;
constexpr int kWarmTargets = 8;

std::string fixture(int gopSeconds)
{
    test::ClipSpec spec;
    spec.width = 1920;
    spec.height = 1080;
    spec.fpsNum = kFps;
    spec.durationSec = kClipSeconds;
    spec.gop = gopSeconds * kFps;
    spec.audio = false;
    spec.extraArgs = { "-preset", "veryfast", "-sc_threshold", "0" };
    return test::makeClip(spec).string();
}

// Distinct random targets in whole milliseconds, at least 300 ms apart.
std::vector<std::int64_t> targetsMs(int count, std::uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::vector<std::int64_t> out;
    while (static_cast<int>(out.size()) < count) {
        const auto t = static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>((kClipSeconds - 0.5) * 1000));
        if (std::none_of(out.begin(), out.end(), [t](std::int64_t o) { return std::llabs(o - t) < 300; }))
            out.push_back(t);
    }
    return out;
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(std::min<double>(v.size() - 1, p * (v.size() - 1) + 0.5));
    return v[i];
}

// The session, its one slice and the view model over it.
struct ScrubRig {
    int argc = 1;
    char arg0[8] = "bench";
    char* argv[1] = { arg0 };
    std::unique_ptr<QCoreApplication> app;
    test::TempDir dir { "kx-bench-scrub" };
    std::unique_ptr<EditorSession> session;
    std::unique_ptr<TimelineViewModel> vm;
    VideoSlotMap slotMap;
    DecodeLaneMap laneMap;
    std::string path;
    std::string lastProblem;

    explicit ScrubRig(const std::string& file)
        : path(file)
    {
        if (!QCoreApplication::instance())
            app = std::make_unique<QCoreApplication>(argc, argv);
        session = std::make_unique<EditorSession>(nullptr);
        Project& project = *session->project();
        if (!test::createOpenProject(project, dir.path()))
            throw std::runtime_error("cannot create the benchmark project");
        test::ProjectBuilder b(project, 0);
        VideoSlice s = test::makeVideoSlice("clip", 0, static_cast<std::int64_t>(kClipSeconds * 1e6));
        s.mediaInfo.imagePath = file;
        s.mediaInfo.durationUs = static_cast<std::int64_t>(kClipSeconds * 1e6);
        s.mediaInfo.hasAudio = false;
        s.mediaInfo.imageWidth = 1920;
        s.mediaInfo.imageHeight = 1080;
        b.mainSlice(s);
        b.apply();
        session->rebuildUuidIndex();
        session->rebuildCompositionSnapshot();
        vm = std::make_unique<TimelineViewModel>(session.get());
        QCoreApplication::processEvents();
    }
    ~ScrubRig()
    {
        vm.reset();
        session.reset();
    }

    // One renderer round: the preview's requests for the playhead, then slot 0's frame; true when
    // it is the frame nearest `wantUs` (within half a frame).
    bool renderShows(std::int64_t wantUs)
    {
        PreviewFrameProvider* provider = session->previewFrameProvider();
        const CompositionSnapshot snapshot = session->composeFrameAtUs(session->effectivePlayheadUs());
        FrameRequestContext ctx;
        FrameRequestBatch batch = buildVideoFrameRequests(snapshot, slotMap, laneMap, ctx);
        if (batch.requests.empty()) {
            lastProblem = "no request";
            return false;
        }
        provider->setPaused(true);
        provider->requestFrames(batch.requests);
        VideoFrameYuv420 frame;
        std::int64_t pts = -1;
        const bool got = provider->peekRingFrameFor(0, wantUs, &frame, nullptr, &pts, batch.requests.front().path);
        lastProblem = "slot " + std::to_string(batch.requests.front().slotIdx) + " path " + batch.requests.front().path
            + " sourceUs " + std::to_string(batch.requests.front().sourceUs) + " got " + std::to_string(got) + " pts "
            + std::to_string(pts) + " want " + std::to_string(wantUs);
        return got && std::llabs(pts - wantUs) <= kFrameUs / 2;
    }

    // Milliseconds from scrubTo(t) to the first round that shows t's frame.
    double scrubMs(std::int64_t t)
    {
        const auto start = Clock::now();
        vm->scrubTo(t);
        while (!renderShows(t * 1000)) {
            std::this_thread::sleep_for(std::chrono::microseconds(250));
            if (Clock::now() - start > std::chrono::seconds(20))
                throw std::runtime_error("no frame within 20 s: " + lastProblem);
        }
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
};

// The anchor: libav seek, decode to the frame nearest t, scale to 960 x 540.
struct LibavAnchor {
    AVFormatContext* fmt = nullptr;
    AVCodecContext* codec = nullptr;
    SwsContext* sws = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    AVFrame* scaled = av_frame_alloc();
    int stream = -1;

    explicit LibavAnchor(const std::string& path)
    {
        if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0
            || avformat_find_stream_info(fmt, nullptr) < 0)
            throw std::runtime_error("anchor: cannot open " + path);
        const AVCodec* decoder = nullptr;
        stream = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
        if (stream < 0 || !decoder)
            throw std::runtime_error("anchor: no video stream");
        codec = avcodec_alloc_context3(decoder);
        avcodec_parameters_to_context(codec, fmt->streams[stream]->codecpar);
        codec->thread_count = 0;
        if (avcodec_open2(codec, decoder, nullptr) < 0)
            throw std::runtime_error("anchor: cannot open the decoder");
        scaled->format = AV_PIX_FMT_YUV420P;
        scaled->width = 960;
        scaled->height = 540;
        av_frame_get_buffer(scaled, 0);
    }
    ~LibavAnchor()
    {
        sws_freeContext(sws);
        av_frame_free(&scaled);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&fmt);
    }

    double seekAndDecodeMs(std::int64_t t)
    {
        const auto start = Clock::now();
        const AVRational tb = fmt->streams[stream]->time_base;
        const std::int64_t wantUs = t * 1000;
        const std::int64_t target = av_rescale_q(wantUs, AVRational { 1, 1000000 }, tb);
        av_seek_frame(fmt, stream, target, AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(codec);
        bool done = false;
        bool draining = false;
        while (!done) {
            if (!draining) {
                const int rc = av_read_frame(fmt, packet);
                if (rc < 0) {
                    avcodec_send_packet(codec, nullptr);
                    draining = true;
                } else if (packet->stream_index == stream) {
                    avcodec_send_packet(codec, packet);
                }
                av_packet_unref(packet);
            }
            while (!done && avcodec_receive_frame(codec, frame) == 0) {
                const std::int64_t ptsUs = av_rescale_q(frame->best_effort_timestamp, tb, AVRational { 1, 1000000 });
                if (ptsUs + kFrameUs / 2 >= wantUs) {
                    sws = sws_getCachedContext(sws, frame->width, frame->height,
                        static_cast<AVPixelFormat>(frame->format), 960, 540, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr,
                        nullptr, nullptr);
                    sws_scale(sws, frame->data, frame->linesize, 0, frame->height, scaled->data, scaled->linesize);
                    done = true;
                }
                av_frame_unref(frame);
            }
            if (draining && !done)
                break;
        }
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
};

void BM_ScrubLatency(benchmark::State& state)
{
    spdlog::set_level(spdlog::level::warn);
    const int gopSeconds = static_cast<int>(state.range(0));
    const std::string path = fixture(gopSeconds);
    for (auto _ : state) {
        ScrubRig rig(path);
        LibavAnchor anchor(path);
        PreviewFrameProvider* provider = rig.session->previewFrameProvider();
        const std::vector<std::int64_t> targets = targetsMs(kColdTargets, 47u + static_cast<std::uint64_t>(gopSeconds));

        // Warm up both paths once (file open, decoder start-up), unmeasured.
        rig.vm->beginScrub();
        rig.scrubMs(targets.front());
        anchor.seekAndDecodeMs(targets.front());

        std::vector<double> cold;
        std::vector<double> lib;
        for (std::int64_t t : targets) {
            provider->flushRingCacheForPath(path);
            cold.push_back(rig.scrubMs(t));
            lib.push_back(anchor.seekAndDecodeMs(t));
        }

        const std::vector<std::int64_t> warmTargets(targets.begin(), targets.begin() + kWarmTargets);
        provider->flushRingCacheForPath(path);
        for (std::int64_t t : warmTargets)
            rig.scrubMs(t);
        std::vector<double> warm;
        for (std::int64_t t : warmTargets)
            warm.push_back(rig.scrubMs(t));
        // A second round of revisits: the provider paces interactive decodes by its recent decode
        // times, which the first round of cache answers brings down.
        std::vector<double> warm2;
        for (std::int64_t t : warmTargets)
            warm2.push_back(rig.scrubMs(t));
        // Revisits after a 60 ms pause each, beyond the provider's longest pacing interval (50 ms):
        // what the caches answer when pacing does not hold the request back.
        std::vector<double> spaced;
        for (std::int64_t t : warmTargets) {
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            spaced.push_back(rig.scrubMs(t));
        }
        rig.vm->endScrub();

        const double coldMed = percentile(cold, 0.5);
        const double coldP95 = percentile(cold, 0.95);
        const double libMed = percentile(lib, 0.5);
        const double libP95 = percentile(lib, 0.95);
        const double warmMed = percentile(warm, 0.5);
        state.counters["cold_med"] = coldMed;
        state.counters["cold_p95"] = coldP95;
        state.counters["anchor_med"] = libMed;
        state.counters["anchor_p95"] = libP95;
        state.counters["ratio_med"] = coldMed / libMed;
        state.counters["ratio_p95"] = coldP95 / libP95;
        state.counters["warm_med"] = warmMed;
        state.counters["warm_over_cold"] = warmMed / coldMed;
        state.counters["warm2_over_cold"] = percentile(warm2, 0.5) / coldMed;
        state.counters["spaced_over_cold"] = percentile(spaced, 0.5) / coldMed;
    }
}

} // namespace

BENCHMARK(BM_ScrubLatency)
    ->ArgName("gop_s")
    ->Arg(2)
    ->Arg(10)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
