#include "core/media/DamagedDataTolerance.h"

#include "core/media/LogRateLimit.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/mathematics.h>
}

#include "av/FfmpegCompat.h"

namespace kx::media {

namespace {

std::atomic<std::int64_t> gSoFarLogMs { 0 };
std::atomic<std::int64_t> gGiveUpLogMs { 0 };

bool validTimeBase(AVRational tb)
{
    return tb.num > 0 && tb.den > 0;
}

} // namespace

DamagedDataTolerance::~DamagedDataTolerance()
{
    clearQueue();
    av_frame_free(&lastFrame_);
}

void DamagedDataTolerance::clearQueue()
{
    for (AVFrame* f : queue_)
        av_frame_free(&f);
    queue_.clear();
}

void DamagedDataTolerance::reset()
{
    clearQueue();
    sentTimestamps_.clear();
    av_frame_free(&lastFrame_);
    lastFramePts_ = AV_NOPTS_VALUE;
    maxSentPts_ = AV_NOPTS_VALUE;
    packetsSinceFrame_ = 0;
    errorsSinceSend_ = 0;
    pendingRepeats_ = 0;
    hasLastFrame_ = false;
    active_ = false;
    fixedStep_ = false;
    flushedAtEnd_ = false;
    lastPacketHadTimestamp_ = true;
}

void DamagedDataTolerance::resetForClose()
{
    reset();
    errors_ = 0;
    repeated_ = 0;
    firstErrorPts_ = AV_NOPTS_VALUE;
    lastRc_ = 0;
    maxGap_ = 0;
    frameDuration_ = 0;
    firstToleratedLogged_ = false;
}

bool DamagedDataTolerance::gapRulePasses() const
{
    if (maxGap_ > 0 && lastFramePts_ != AV_NOPTS_VALUE && maxSentPts_ != AV_NOPTS_VALUE
        && maxSentPts_ - lastFramePts_ > maxGap_)
        return false;
    return true;
}

bool DamagedDataTolerance::notePacketSent(std::int64_t t)
{
    errorsSinceSend_ = 0;
    lastPacketHadTimestamp_ = t != AV_NOPTS_VALUE;
    if (t != AV_NOPTS_VALUE) {
        if (sentTimestamps_.size() >= kTimestampSetCapacity)
            sentTimestamps_.erase(sentTimestamps_.begin());
        sentTimestamps_.insert(t);
        if (maxSentPts_ == AV_NOPTS_VALUE || t > maxSentPts_)
            maxSentPts_ = t;
    } else if (active_) {
        fixedStep_ = true;
    }
    ++packetsSinceFrame_;
    if (!active_)
        return true;
    if (packetsSinceFrame_ > kMaxPacketsWithoutFrame)
        return false;
    return gapRulePasses();
}

void DamagedDataTolerance::queueRepeat(std::int64_t ts)
{
    AVFrame* repeat = av_frame_clone(lastFrame_);
    if (!repeat)
        return; // out of memory only loses this repeat
    repeat->pts = ts;
    repeat->best_effort_timestamp = ts;
    repeat->pkt_dts = ts;
    av::compat::setFrameKey(repeat, false);
    repeat->flags |= AV_FRAME_FLAG_CORRUPT;
    queue_.push_back(repeat);
    ++repeated_;
}

bool DamagedDataTolerance::fillGapUpTo(std::int64_t limit)
{
    const std::size_t before = queue_.size();
    if (fixedStep_) {
        const int count = std::min(kMaxPacketsWithoutFrame, pendingRepeats_);
        for (int k = 1; k <= count; ++k) {
            const std::int64_t ts = (lastFramePts_ == AV_NOPTS_VALUE || frameDuration_ < 1)
                ? AV_NOPTS_VALUE
                : lastFramePts_ + k * frameDuration_;
            queueRepeat(ts);
        }
    } else if (lastFramePts_ != AV_NOPTS_VALUE) {
        for (auto it = sentTimestamps_.upper_bound(lastFramePts_); it != sentTimestamps_.end(); ++it) {
            if (limit != AV_NOPTS_VALUE && *it >= limit)
                break;
            queueRepeat(*it);
        }
    }
    pendingRepeats_ = 0;
    return queue_.size() > before;
}

bool DamagedDataTolerance::noteDecodedFrame(AVFrame* frame)
{
    const std::int64_t t = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    bool queued = !queue_.empty();
    if (active_ && hasLastFrame_ && fillGapUpTo(t))
        queued = true;
    if (t != AV_NOPTS_VALUE)
        sentTimestamps_.erase(sentTimestamps_.begin(), sentTimestamps_.upper_bound(t));
    av_frame_free(&lastFrame_);
    lastFrame_ = av_frame_clone(frame);
    lastFramePts_ = t;
    hasLastFrame_ = lastFrame_ != nullptr;
    packetsSinceFrame_ = 0;
    if (queued) {
        AVFrame* holder = av_frame_alloc();
        if (holder) {
            av_frame_move_ref(holder, frame);
            queue_.push_back(holder);
        }
    }
    return queued;
}

bool DamagedDataTolerance::tolerate(int rc, const StreamParams& params)
{
    if (validTimeBase(params.timeBase)) {
        timeBase_ = params.timeBase;
        const std::int64_t gapUs = std::clamp<std::int64_t>(3 * params.gopUs, kMinGapUs, kMaxGapUs);
        maxGap_ = av_rescale_q(gapUs, AVRational { 1, 1000000 }, params.timeBase);
        frameDuration_ = params.fps > 0.0 ? av_rescale_q(static_cast<std::int64_t>(1000000.0 / params.fps),
                             AVRational { 1, 1000000 }, params.timeBase)
                                          : 0;
    }
    ++errors_;
    lastRc_ = rc;
    if (firstErrorPts_ == AV_NOPTS_VALUE)
        firstErrorPts_ = maxSentPts_;

    if (hasLastFrame_ && ++errorsSinceSend_ <= kMaxErrorsWithoutPacket) {
        active_ = true;
        if (!lastPacketHadTimestamp_)
            fixedStep_ = true;
        ++pendingRepeats_;
        if (packetsSinceFrame_ <= kMaxPacketsWithoutFrame && gapRulePasses()) {
            if (!firstToleratedLogged_) {
                firstToleratedLogged_ = true;
                char text[64] = {};
                av_strerror(rc, text, sizeof(text));
                const std::int64_t nearUs = (firstErrorPts_ != AV_NOPTS_VALUE && validTimeBase(timeBase_))
                    ? av_rescale_q(firstErrorPts_, timeBase_, AVRational { 1, 1000000 })
                    : -1;
                SPDLOG_WARN("MediaSourceReader: undecodable video packet rc={} '{}' near {}us in '{}'; skipping it and "
                            "repeating the previous frame over the gap",
                    rc, text, nearUs, params.shortPath);
            } else if (rateLimitAllow(gSoFarLogMs)) {
                SPDLOG_WARN("MediaSourceReader: {} undecodable video packets so far in '{}' (last rc={})", errors_,
                    params.shortPath, rc);
            }
            return true;
        }
    }
    return false;
}

int DamagedDataTolerance::giveUp(const StreamParams& params)
{
    if (rateLimitAllow(gGiveUpLogMs)) {
        SPDLOG_WARN("MediaSourceReader: giving up on damaged video data in '{}' after {} errors ({} frames repeated); "
                    "failing the read",
            params.shortPath, errors_, repeated_);
    }
    reset();
    return lastRc_ != 0 ? lastRc_ : AVERROR_INVALIDDATA;
}

bool DamagedDataTolerance::fillGapToEnd()
{
    flushedAtEnd_ = true;
    return fillGapUpTo(AV_NOPTS_VALUE);
}

bool DamagedDataTolerance::popQueued(AVFrame* out)
{
    if (queue_.empty())
        return false;
    AVFrame* first = queue_.front();
    queue_.pop_front();
    av_frame_unref(out);
    av_frame_move_ref(out, first);
    av_frame_free(&first);
    return true;
}

} // namespace kx::media
