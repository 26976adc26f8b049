#include "core/playback/PlaybackPipelineImpl.h"

#include <spdlog/spdlog.h>

#include <chrono>

namespace kx {

namespace {

std::int64_t steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

void PlaybackPipeline::Impl::noteLatencies()
{
    const std::int64_t now = steadyMs();
    const std::int64_t playMs = playRequestMs.exchange(-1);
    if (playMs >= 0) {
        const std::int64_t cold = now - playMs;
        coldStartMs.store(cold);
        if (cold < 150) {
            SPDLOG_DEBUG("PlaybackPipeline: cold-start {} ms", cold);
        } else {
            SPDLOG_INFO("PlaybackPipeline: cold-start {} ms (>=150 ms threshold)", cold);
        }
    }
    const std::int64_t seekMs = seekIssuedMs.exchange(-1);
    if (seekMs >= 0) {
        const std::int64_t gop = now - seekMs;
        lastGopMs.store(gop);
        SPDLOG_TRACE("[{}] seek->display gopMs={}", "renderTick", gop);
        std::lock_guard lock(gopWindowMutex);
        if (gopWindow.size() >= 10)
            gopWindow.pop_front();
        gopWindow.push_back(gop);
    }
}

PlaybackPipeline::TickResult PlaybackPipeline::renderTick(std::int64_t clockUs, bool force)
{
    TickResult result;
    result.clockUs = clockUs;
    if (!impl_ || !impl_->videoCodecParams)
        return result;
    Impl& d = *impl_;
    if (++d.tickCounter >= Impl::kTelemetryEvery) {
        d.tickCounter = 0;
        d.logTelemetry();
    }
    int drops = 0;
    while (true) {
        std::int64_t headRaw = AV_NOPTS_VALUE;
        const bool haveHead = d.videoFrameQueue.inspectFront([&](const AVFrame* f) { headRaw = d.framePtsRaw(f); });
        if (!haveHead) {
            result.headPtsUs = 0;
            result.deltaUs = 0;
            result.drops = drops;
            d.duplicateTicks.fetch_add(1);
            return result;
        }
        const std::int64_t headPtsUs = d.toUs(headRaw, d.videoTimeBase).value_or(0);
        const std::int64_t deltaUs = headPtsUs - clockUs;
        SPDLOG_TRACE("[{}] sync headPtsUs={} audioUs={} deltaUs={} lookaheadUs={} tolUs={} drops={}", "renderTick",
            headPtsUs, clockUs, deltaUs, d.displayLookaheadUs, d.syncToleranceUs, drops);
        result.headPtsUs = headPtsUs;
        result.deltaUs = deltaUs;
        result.drops = drops;
        if (deltaUs > d.displayLookaheadUs && !force) {
            d.duplicateTicks.fetch_add(1);
            return result; // early: hold it for a later tick
        }
        std::optional<playback::FrameRef> frame = d.videoFrameQueue.pop(0);
        if (!frame || !*frame) {
            d.duplicateTicks.fetch_add(1);
            return result;
        }
        if (deltaUs >= -d.syncToleranceUs || force) {
            VideoFrameYuv420 record;
            const bool ok = d.converter.convert(frame->get(), headPtsUs, record, d.streamColors);
            frame->reset();
            if (ok) {
                auto shared = std::make_shared<const VideoFrameYuv420>(std::move(record));
                d.displayedPtsUs.store(headPtsUs);
                d.displayedCount.fetch_add(1);
                d.noteLatencies();
                result.action = 1;
                result.frame = shared;
                std::lock_guard lock(d.latestFrameMutex);
                d.latestFrame = std::move(shared);
                return result;
            }
            SPDLOG_WARN("PlaybackPipeline::renderTick: convertFrameToYuv420 failed pts={}", headPtsUs);
        }
        // Late (or unconvertible): drop it and look at the next one.
        ++drops;
        d.droppedCount.fetch_add(1);
        result.drops = drops;
        if (drops > Impl::kDropCap) {
            SPDLOG_WARN("PlaybackPipeline::renderTick: drop cap hit ({} per tick) audioUs={} -- audio clock stalled or "
                        "producer flooded",
                Impl::kDropCap, clockUs);
            result.headPtsUs = 0;
            result.deltaUs = 0;
            d.duplicateTicks.fetch_add(1);
            return result;
        }
    }
}

PlaybackPipeline::Stats PlaybackPipeline::Impl::stats() const
{
    Stats s;
    s.displayed = displayedCount.load();
    s.dropped = droppedCount.load();
    s.duplicateTicks = duplicateTicks.load();
    s.videoPacketPeak = videoPacketPeak.load();
    s.videoPacketCapacity = videoPacketQueue.capacity();
    s.audioPacketPeak = audioPacketPeak.load();
    s.audioPacketCapacity = audioPacketQueue.capacity();
    s.videoFramePeak = videoFramePeak.load();
    s.videoFrameCapacity = videoFrameQueue.capacity();
    s.audioFramePeak = audioFramePeak.load();
    s.audioFrameCapacity = audioFrameQueue.capacity();
    s.decodeMsTotal = decodeUsTotal.load() / 1000;
    const std::int64_t transferUs = hwTransferUsTotal.load();
    s.hwTransferMsTotal = transferUs / 1000;
    s.hwTransferFrames = hwTransferCount.load();
    s.hwTransferAvgUs = s.hwTransferFrames > 0 ? transferUs / s.hwTransferFrames : 0;
    s.lastGopMs = lastGopMs.load();
    {
        std::lock_guard lock(gopWindowMutex);
        if (!gopWindow.empty()) {
            std::int64_t sum = 0;
            for (std::int64_t v : gopWindow)
                sum += v;
            s.avgGopMs = sum / static_cast<std::int64_t>(gopWindow.size());
        }
    }
    s.coldStartMs = coldStartMs.load();
    s.syncToleranceUs = syncToleranceUs;
    s.displayLookaheadUs = displayLookaheadUs;
    return s;
}

void PlaybackPipeline::Impl::logTelemetry() const
{
    const Stats s = stats();
    const std::int64_t shownOrDropped = s.displayed + s.dropped;
    const double dropPct
        = shownOrDropped > 0 ? static_cast<double>(s.dropped) * 100.0 / static_cast<double>(shownOrDropped) : 0.0;
    SPDLOG_INFO("PlaybackPipeline telemetry: displayed={} dropped={} dups={} drop%={:.1f} vidPq peak={}/{} audPq "
                "peak={}/{} vidFq peak={}/{} audFq peak={}/{} decodeMs total={} hwTransferMs total={} frames={} "
                "avgUs={} avgGopMs={} lastGopMs={} coldStartMs={} syncTolUs={} lookaheadUs={}",
        s.displayed, s.dropped, s.duplicateTicks, dropPct, s.videoPacketPeak, s.videoPacketCapacity, s.audioPacketPeak,
        s.audioPacketCapacity, s.videoFramePeak, s.videoFrameCapacity, s.audioFramePeak, s.audioFrameCapacity,
        s.decodeMsTotal, s.hwTransferMsTotal, s.hwTransferFrames, s.hwTransferAvgUs, s.avgGopMs, s.lastGopMs,
        s.coldStartMs, s.syncToleranceUs, s.displayLookaheadUs);
}

PlaybackPipeline::Stats PlaybackPipeline::stats() const
{
    if (!impl_) {
        Stats s;
        s.lastGopMs = -1;
        s.avgGopMs = -1;
        s.coldStartMs = -1;
        return s;
    }
    return impl_->stats();
}

} // namespace kx
