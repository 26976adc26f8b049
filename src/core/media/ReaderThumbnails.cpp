// Thumbnail batches: many frames of one file served in ascending time with as few seeks as
// possible, each answer handed to the caller the moment it is ready.
#include "core/media/MediaSourceReaderImpl.h"

#include "core/media/LogRateLimit.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <numeric>

namespace kx {

namespace {

constexpr std::int64_t kBatchWindowUs = 5'000'000;

std::atomic<bool> gUnsortedWarningLogged { false };

} // namespace

std::vector<MediaSourceReader::ThumbnailResponse> MediaSourceReader::Impl::readVideoFramesAt(
    const std::vector<ThumbnailRequest>& requests, const ResponseCallback& onResponse, const std::atomic<bool>* cancel,
    bool releaseFrames)
{
    std::vector<ThumbnailResponse> responses(requests.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
        responses[i].wantUs = requests[i].wantUs;
        responses[i].ok = false;
        responses[i].rc = AVERROR(EINVAL);
    }
    if (requests.empty())
        return responses;
    if (!isOpen)
        return responses;
    if (videoStream < 0 || audioOnly || !decoder || !decoder->context()) {
        for (ThumbnailResponse& r : responses)
            r.rc = AVERROR_STREAM_NOT_FOUND;
        return responses;
    }

    std::vector<std::size_t> order(requests.size());
    std::iota(order.begin(), order.end(), 0);
    const bool sorted = std::is_sorted(requests.begin(), requests.end(),
        [](const ThumbnailRequest& a, const ThumbnailRequest& b) { return a.wantUs < b.wantUs; });
    if (!sorted) {
        std::stable_sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return requests[a].wantUs < requests[b].wantUs; });
        bool expected = false;
        if (gUnsortedWarningLogged.compare_exchange_strong(expected, true)) {
            SPDLOG_WARN("MediaSourceReader::readVideoFramesAt: requests were not sorted by wantUs; sorted internally. "
                        "Callers should sort before calling for best performance.");
        }
    }

    const std::int64_t window
        = 3 * gopUs >= 10'000'002 ? static_cast<std::int64_t>(1.5 * static_cast<double>(gopUs)) : kBatchWindowUs;

    AVFrame* best = av_frame_alloc();
    if (!best || !frame) {
        av_frame_free(&best);
        for (ThumbnailResponse& r : responses)
            r.rc = AVERROR(ENOMEM);
        return responses;
    }

    const std::int64_t startUs = media::steadyNowUs();
    int seeks = 0;
    int framesKept = 0;
    bool aborted = false;

    auto deliver = [&](std::size_t index) {
        ThumbnailResponse& r = responses[index];
        if (onResponse)
            onResponse(r, index);
        r.view = VideoFrameYuv420View {};
        if (releaseFrames && onResponse)
            r.frame = VideoFrameYuv420 {};
    };
    auto fail = [&](std::size_t index, int rc) {
        ThumbnailResponse& r = responses[index];
        r.ok = false;
        r.rc = rc;
        r.ptsUs = INT64_MIN;
    };

    for (const std::size_t index : order) {
        if (cancel && cancel->load()) {
            aborted = true;
            break;
        }
        const ThumbnailRequest& req = requests[index];
        const std::int64_t T = std::max<std::int64_t>(req.wantUs, 0);
        const bool doSeek = req.seekToKeyframe || cursorUs == kUnsetUs || T < cursorUs || T - cursorUs > window;
        if (doSeek) {
            const std::int64_t ts = videoTimeBaseValid() ? videoUsToTs(T) : 0;
            audioPositionValid = false;
            if (const int rc = av_seek_frame(formatCtx, videoStream, ts, AVSEEK_FLAG_BACKWARD); rc < 0)
                SPDLOG_WARN("MediaSourceReader::readVideoFramesAt: av_seek_frame failed rc={} (continuing)", rc);
            decoder->flush();
            tolerance.reset();
            awaitKeyframeAfterSeek(T);
            cursorUs = kUnsetUs;
            ++seeks;
        }

        // A keyframe request answers with the first keyframe after its seek: the decoder skips
        // every other frame instead of decoding it (frame threads would otherwise decode the
        // frames behind the keyframe before giving it out).
        AVCodecContext* codecCtx = decoder ? decoder->context() : nullptr;
        const AVDiscard skipBefore = codecCtx ? codecCtx->skip_frame : AVDISCARD_DEFAULT;
        if (codecCtx && req.seekToKeyframe && doSeek)
            codecCtx->skip_frame = std::max(skipBefore, AVDISCARD_NONKEY);

        av_frame_unref(best);
        bool haveBest = false;
        std::int64_t bestUs = 0;
        int staleDropped = 0;
        int rc = 0;
        for (;;) {
            rc = decodeNextVideoFrameInto(frame);
            if (rc < 0)
                break;
            const std::int64_t g = frameTimeUs(frame);
            if (doSeek && !haveBest && g > T + window && staleDropped < kMaxStaleFrames) {
                ++staleDropped;
                av_frame_unref(frame);
                continue;
            }
            av_frame_unref(best);
            av_frame_move_ref(best, frame);
            haveBest = true;
            bestUs = g;
            ++framesKept;
            if (req.seekToKeyframe || g + kFrameToleranceUs >= T)
                break;
        }

        // A hardware fallback may have replaced the context meanwhile: restore on the current one.
        if (codecCtx && decoder && decoder->context() == codecCtx)
            codecCtx->skip_frame = skipBefore;

        if (rc < 0 && rc != AVERROR_EOF) {
            fail(index, rc);
            SPDLOG_WARN("MediaSourceReader::readVideoFramesAt: decode error rc={} at wantUs={}; stopping batch", rc,
                req.wantUs);
            deliver(index);
            aborted = true;
            break;
        }
        if (!haveBest) {
            fail(index, AVERROR_EOF);
            deliver(index);
            continue;
        }

        ThumbnailResponse& r = responses[index];
        const bool asView = req.wantView && onResponse;
        const int crc
            = convertToYuv420(best, r.frame, bestUs, req.targetWidth, req.targetHeight, asView ? &r.view : nullptr);
        if (crc == 0) {
            cursorUs = bestUs;
            r.ptsUs = bestUs;
            r.ok = true;
            r.rc = 0;
            deliver(index);
        } else {
            fail(index, crc);
            if (onResponse)
                onResponse(r, index);
            if (releaseFrames)
                r.frame = VideoFrameYuv420 {};
            if (crc == AVERROR(EAGAIN)) {
                SPDLOG_INFO("MediaSourceReader::readVideoFramesAt: sw fallback armed mid-batch at wantUs={}; stopping "
                            "batch",
                    req.wantUs);
                aborted = true;
                break;
            }
        }
    }
    av_frame_free(&best);

    const std::int64_t totalMs = (media::steadyNowUs() - startUs) / 1000;
    SPDLOG_INFO("MediaSourceReader: batched {} requests in {} cluster{} total={}ms (avg={}ms/req) seeks={} "
                "decodes={}frames codec={} gopUs={} strategy={} aborted={}",
        requests.size(), seeks, seeks == 1 ? "" : "s", totalMs, totalMs / static_cast<std::int64_t>(requests.size()),
        seeks, framesKept, info.codecName.empty() ? std::string("?") : info.codecName, gopUs,
        seekStrategy == SeekStrategy::Aggressive ? "aggressive" : "default", aborted);
    return responses;
}

} // namespace kx
