// The single-frame video read: when to decode forward and when to seek, landing seeks with the
// container's keyframe index and keyframes observed during earlier reads, draining frames that a
// seek left far ahead of the target, and the early answers (cached frame, backward-scrub keyframe
// snap, scrub budget, caller's stop).
#include "core/media/MediaSourceReaderImpl.h"

#include "av/FfmpegCompat.h"
#include "core/media/LogRateLimit.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace kx {

namespace {

constexpr std::int64_t kAggressiveCeilingUs = 100'000;
constexpr std::int64_t kDefaultCeilingUs = 5'000'000;
constexpr std::int64_t kIndexShortStepUs = 100'000;
constexpr std::int64_t kHeadWantUs = 1000;
constexpr std::int64_t kHeadFrameMaxUs = 300'000;
constexpr std::int64_t kObservedLandingToleranceUs = 1000;
constexpr std::int64_t kProgressiveBudgetUs = 60'000;
constexpr std::int64_t kSlowReadUs = 40'000;
constexpr int kEagainRetries = 4;

std::atomic<std::int64_t> gStaleDrainLogMs { 0 };
std::atomic<std::int64_t> gSlowReadLogMs { 0 };

// Scrub-read diagnostics shared by every reader of the process.
std::atomic<std::int64_t> gDiagCalls { 0 };
std::atomic<std::int64_t> gDiagSeeks { 0 };
std::atomic<std::int64_t> gDiagBackward { 0 };
std::atomic<std::int64_t> gDiagFrames { 0 };
std::atomic<std::int64_t> gDiagWindowStartMs { 0 };

void recordScrubDiagnostics(bool didSeek, bool backward, int frames, const std::string& shortPath)
{
    gDiagCalls.fetch_add(1, std::memory_order_relaxed);
    if (didSeek)
        gDiagSeeks.fetch_add(1, std::memory_order_relaxed);
    if (backward)
        gDiagBackward.fetch_add(1, std::memory_order_relaxed);
    gDiagFrames.fetch_add(frames, std::memory_order_relaxed);
    const std::int64_t now = media::steadyNowMs();
    std::int64_t start = gDiagWindowStartMs.load(std::memory_order_relaxed);
    if (start == 0) {
        gDiagWindowStartMs.compare_exchange_strong(start, now);
        return;
    }
    if (now - start < 1000 || !gDiagWindowStartMs.compare_exchange_strong(start, now))
        return;
    SPDLOG_INFO("[19342-DIAG] reader 1s: calls={} seeks={} backward={} srcFramesDecoded={} (window={}ms) path={}",
        gDiagCalls.exchange(0), gDiagSeeks.exchange(0), gDiagBackward.exchange(0), gDiagFrames.exchange(0), now - start,
        shortPath);
}

// Owns the read's best-frame holder.
struct FrameHolder {
    AVFrame* f = av_frame_alloc();
    ~FrameHolder() { av_frame_free(&f); }
    FrameHolder(const FrameHolder&) = delete;
    FrameHolder& operator=(const FrameHolder&) = delete;
    FrameHolder() = default;
    AVFrame* release()
    {
        AVFrame* r = f;
        f = nullptr;
        return r;
    }
};

} // namespace

int MediaSourceReader::Impl::readVideoFrameAtImpl(std::int64_t wantUs, VideoFrameYuv420& out, int targetW, int targetH,
    std::int64_t budgetUs, const ProgressCallback* onProgress)
{
    int rc = readVideoFrameAtLocked(wantUs, out, targetW, targetH, budgetUs, onProgress);
    if (onProgress && *onProgress)
        return rc; // progressive readers decide themselves whether to ask again
    for (int attempt = 1; rc == AVERROR(EAGAIN) && attempt <= kEagainRetries; ++attempt) {
        if (!eagainRetryLogged) {
            eagainRetryLogged = true;
            SPDLOG_INFO("MediaSourceReader: read at {}us got EAGAIN after decoder swap/discard, retry {}/{} path={}",
                wantUs, attempt, kEagainRetries, shortPath());
        }
        rc = readVideoFrameAtLocked(wantUs, out, targetW, targetH, budgetUs, onProgress);
    }
    return rc;
}

int MediaSourceReader::Impl::readVideoFrameAtLocked(std::int64_t wantUs, VideoFrameYuv420& out, int targetW,
    int targetH, std::int64_t budgetUs, const ProgressCallback* onProgress)
{
    if (!isOpen)
        return AVERROR(EINVAL);
    if (videoStream < 0 || audioOnly)
        return AVERROR_STREAM_NOT_FOUND;
    if (!decoder) {
        if (rebuildVideoDecoder() < 0 || !decoder)
            return AVERROR(EIO);
    }
    if (!frame)
        return AVERROR(ENOMEM);

    const bool progressive = onProgress && *onProgress;
    const std::int64_t W = wantUs;
    const std::int64_t B = budgetUs;
    const std::int64_t totalStartUs = media::steadyNowUs();

    std::int64_t ceiling = seekStrategy == SeekStrategy::Aggressive ? kAggressiveCeilingUs : kDefaultCeilingUs;
    if (B > 0 && gopUs > 0)
        ceiling = std::max(ceiling, gopUs);
    const std::int64_t F = info.fps > 0.0 ? static_cast<std::int64_t>(1000000.0 / info.fps) : 0;
    const std::int64_t L = cursorUs;
    const bool backward = L != kUnsetUs && W < L;
    const bool snapMode = scrubKeyframeSnap && backward && seekStrategy != SeekStrategy::Aggressive;

    // ---- decide whether to seek ----
    bool doSeek = false;
    if (L == kUnsetUs) {
        doSeek = true;
    } else if (W >= L) {
        bool decided = false;
        if (B == 0 && !keyframeIndexUs.empty()) {
            if (W - L <= kIndexShortStepUs) {
                decided = true;
            } else {
                auto it = std::upper_bound(keyframeIndexUs.begin(), keyframeIndexUs.end(), W);
                if (it != keyframeIndexUs.begin()) {
                    doSeek = *std::prev(it) > L; // a keyframe lies between the cursor and the target
                    decided = true;
                }
            }
        }
        if (!decided)
            doSeek = W - L > ceiling;
    } else {
        const bool insidePreviousFrame = F > kFrameToleranceUs && L - W < F - kFrameToleranceUs;
        const bool beforeFirstFrame = L == headFramePtsUs;
        if ((insidePreviousFrame || beforeFirstFrame) && cachedFrame && cachedPtsUs == L && cachedTargetW == targetW
            && cachedTargetH == targetH) {
            const std::int64_t convStartUs = media::steadyNowUs();
            if (convertToYuv420(cachedFrame, out, cachedPtsUs, targetW, targetH, nullptr) == 0) {
                const std::int64_t convUs = media::steadyNowUs() - convStartUs;
                lastStats = ReadStats {};
                lastStats.totalUs = convUs;
                lastStats.convertUs = convUs;
                return 0;
            }
        }
        doSeek = true;
    }

    // ---- seek ----
    std::int64_t seekUs = 0;
    std::int64_t staleCeiling = ceiling;
    std::int64_t expectedLandingUs = kUnsetUs;
    if (doSeek) {
        const std::int64_t seekStartUs = media::steadyNowUs();
        std::int64_t targetTs = videoTimeBaseValid() ? videoUsToTs(std::max<std::int64_t>(W, 0)) : 0;
        int flags = AVSEEK_FLAG_BACKWARD;
        if (observedSeekEnabled && B == 0) {
            auto it = observedKeyframes.upper_bound(W);
            if (it != observedKeyframes.begin()) {
                --it;
                const std::int64_t key = it->first;
                auto idx = std::lower_bound(keyframeIndexUs.begin(), keyframeIndexUs.end(), key);
                const bool indexHasNearer = idx != keyframeIndexUs.end() && *idx <= W;
                if (!indexHasNearer) {
                    targetTs = it->second;
                    flags = AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY;
                    expectedLandingUs = key;
                }
            }
        }
        audioPositionValid = false;
        if (const int rc = av_seek_frame(formatCtx, videoStream, targetTs, flags); rc < 0) {
            SPDLOG_WARN("MediaSourceReader: av_seek_frame failed: {} (continuing)", rc);
            // A request for the head can still be served from the first byte of a stream that has
            // no timestamps to seek by.
            if (W <= kHeadWantUs)
                seekToFirstByte(formatCtx);
        }
        if (W > kHeadWantUs || decoder->mode() != HwMode::QSV) {
            decoder->flush();
        } else if (rebuildVideoDecoder() < 0 || !decoder) {
            SPDLOG_ERROR("MediaSourceReader: rebuilding the video decoder for '{}' failed", shortPath());
            return AVERROR(EIO);
        }
        tolerance.reset();
        awaitKeyframeAfterSeek(W);
        cursorUs = kUnsetUs;
        dropCachedAnswer();
        seekUs = media::steadyNowUs() - seekStartUs;
        if (backward)
            staleCeiling = F + kFrameToleranceUs;
    }

    // ---- decode until the target ----
    FrameHolder best;
    if (!best.f)
        return AVERROR(ENOMEM);
    const std::int64_t decodeStartUs = media::steadyNowUs();
    bool kept = false;
    bool staleHeld = false;
    int staleDiscarded = 0;
    std::int64_t G = 0;
    std::int64_t firstKeptUs = 0;
    std::int64_t firstDecodedPtsUs = 0;
    int framesDecoded = 0;
    bool firstAfterObservedSeek = expectedLandingUs != kUnsetUs;
    // Set when the answer is a held stale frame: the decoder already stands at this later frame.
    std::int64_t drainedPastAnswerUs = kUnsetUs;
    // Progressive pacing.
    bool offeredYet = false;
    std::int64_t offerIntervalUs = 0;
    std::int64_t lastOfferedUs = 0;
    std::int64_t progressiveUs = 0;

    int rc = decodeNextVideoFrameInto(frame);
    if (rc < 0)
        return rc;
    for (;;) {
        const std::int64_t frameUs = frameTimeUs(frame);

        if (firstAfterObservedSeek) {
            firstAfterObservedSeek = false;
            const std::int64_t miss = frameUs - expectedLandingUs;
            if (miss > kObservedLandingToleranceUs || miss < -kObservedLandingToleranceUs
                || !av::compat::frameIsKey(frame)) {
                SPDLOG_WARN("MediaSourceReader: observed-keyframe seek landed on {} us, expected {} us; disabling for "
                            "'{}'",
                    frameUs, expectedLandingUs, shortPath());
                av_frame_unref(frame);
                observedSeekEnabled = false;
                observedKeyframes.clear();
                cursorUs = kUnsetUs;
                return readVideoFrameAtLocked(wantUs, out, targetW, targetH, budgetUs, onProgress);
            }
        }

        bool endLoop = false;
        bool treatAsNormal = true;
        const bool headException = doSeek && W <= kHeadWantUs && frameUs <= kHeadFrameMaxUs;
        if (!kept && !headException && frameUs > W + staleCeiling) {
            ++staleDiscarded;
            if (staleDiscarded <= kMaxStaleFrames) {
                if (!staleHeld || frameUs < G) {
                    av_frame_unref(best.f);
                    av_frame_move_ref(best.f, frame);
                    G = frameUs;
                    staleHeld = true;
                } else {
                    av_frame_unref(frame);
                }
                treatAsNormal = false;
            } else if (staleHeld && G < frameUs) {
                if (media::rateLimitAllow(gStaleDrainLogMs)) {
                    SPDLOG_WARN("MediaSourceReader: stale-ahead drain budget exhausted -- wantUs={} answeringPtsUs={} "
                                "(walk reached {}) discarded={} ceilingUs={} didSeek={} backward={} entryCursorUs={} "
                                "path={}",
                        W, G, frameUs, staleDiscarded - 1, staleCeiling, doSeek, backward, L, shortPath());
                }
                av_frame_unref(frame);
                drainedPastAnswerUs = frameUs;
                kept = true; // the earliest stale frame becomes the answer
                framesDecoded += 1;
                treatAsNormal = false;
                endLoop = true;
            }
        }

        if (treatAsNormal) {
            if (observedSeekEnabled && av::compat::frameIsKey(frame)
                && observedKeyframes.size() < kMaxObservedKeyframes) {
                const std::int64_t raw
                    = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
                if (auto dts = recentPacketDts.find(raw); dts != recentPacketDts.end())
                    observedKeyframes.emplace(frameUs, dts->second);
            }
            av_frame_unref(best.f);
            av_frame_move_ref(best.f, frame);
            G = frameUs;
            staleHeld = false;
            if (!kept) {
                kept = true;
                firstKeptUs = media::steadyNowUs();
                firstDecodedPtsUs = G;
            }
            ++framesDecoded;

            if (progressive && doSeek && G + kFrameToleranceUs < W) {
                bool convertThis = true;
                if (!offeredYet) {
                    offeredYet = true;
                    const std::int64_t n
                        = std::clamp<std::int64_t>(40'000 / std::max<std::int64_t>(conversionAvgUs, 500), 1, 24);
                    offerIntervalUs = std::max(std::max<std::int64_t>(F, 1), (W - G) / n);
                } else if (G - lastOfferedUs < offerIntervalUs || progressiveUs >= kProgressiveBudgetUs) {
                    convertThis = false;
                }
                if (convertThis) {
                    auto rec = std::make_shared<VideoFrameYuv420>();
                    const std::int64_t t0 = media::steadyNowUs();
                    if (convertToYuv420(best.f, *rec, G, targetW, targetH, nullptr) == 0) {
                        const std::int64_t T = media::steadyNowUs() - t0;
                        conversionAvgUs += static_cast<std::int64_t>(0.3 * static_cast<double>(T - conversionAvgUs));
                        progressiveUs += T;
                        lastOfferedUs = G;
                        if (!(*onProgress)(std::shared_ptr<const VideoFrameYuv420>(std::move(rec))))
                            endLoop = true;
                    }
                }
            }
            if (!endLoop && snapMode && doSeek) {
                SPDLOG_TRACE("MediaSourceReader: backward-scrub keyframe-snap wantUs={} keyframePtsUs={} gopBackMs={} "
                             "decode={}ms framesDecoded={} path={}",
                    W, G, (W - G) / 1000, (media::steadyNowUs() - decodeStartUs) / 1000, framesDecoded, shortPath());
                endLoop = true;
            }
            if (!endLoop && G + kFrameToleranceUs >= W)
                endLoop = true;
            if (!endLoop && B > 0 && (L == kUnsetUs || G > L)) {
                const std::int64_t elapsed = media::steadyNowUs() - firstKeptUs;
                if (elapsed >= B) {
                    SPDLOG_DEBUG("MediaSourceReader: scan budget exceeded wantUs={} gotPtsUs={} elapsedUs={} "
                                 "budgetUs={} framesDecoded={} path={}",
                        W, G, elapsed, B, framesDecoded, shortPath());
                    endLoop = true;
                }
            }
        }
        if (endLoop)
            break;

        rc = decodeNextVideoFrameInto(frame);
        if (rc == AVERROR_EOF && kept)
            break;
        if (rc < 0)
            return rc;
    }
    const std::int64_t decodeUs = media::steadyNowUs() - decodeStartUs - progressiveUs;

    // ---- finish ----
    const std::int64_t convStartUs = media::steadyNowUs();
    if (const int crc = convertToYuv420(best.f, out, G, targetW, targetH, nullptr); crc < 0)
        return crc;
    const std::int64_t convertUs = media::steadyNowUs() - convStartUs;
    // The cursor says where the decoder stands, so that the next forward read continues from the
    // right frame; after a stale drain that is the last frame pulled, not the (earlier) answer.
    cursorUs = drainedPastAnswerUs != kUnsetUs ? drainedPastAnswerUs : G;
    if (staleDiscarded > 0) {
        SPDLOG_TRACE("MediaSourceReader: drained {} stale-ahead frame(s) didSeek={} wantUs={} gotPtsUs={} targetW={} "
                     "path={}",
            staleDiscarded, doSeek, W, G, targetW, shortPath());
    } else if (doSeek && W <= kHeadWantUs && G <= kHeadFrameMaxUs) {
        headFramePtsUs = G;
    }
    av_frame_free(&cachedFrame);
    cachedFrame = best.release();
    cachedPtsUs = G;
    cachedTargetW = targetW;
    cachedTargetH = targetH;

    ReadStats stats;
    stats.totalUs = media::steadyNowUs() - totalStartUs;
    stats.seekUs = seekUs;
    stats.decodeUs = decodeUs;
    stats.convertUs = convertUs;
    stats.progressiveUs = progressiveUs;
    stats.framesDecoded = framesDecoded;
    stats.firstDecodedPtsUs = firstDecodedPtsUs;
    stats.didSeek = doSeek;
    stats.backward = backward;
    lastStats = stats;

    if (stats.totalUs >= kSlowReadUs && media::rateLimitAllow(gSlowReadLogMs)) {
        SPDLOG_DEBUG("MediaSourceReader[{}]: readVideoFrameAt total={}ms (seek={}ms didSeek={}, decode={}ms frames={}, "
                     "convert={}ms) wantUs={} gotPtsUs={} dst={}x{} codec={} gopUs={} strategy={}",
            decodeModeName(), stats.totalUs / 1000, seekUs / 1000, doSeek, decodeUs / 1000, framesDecoded,
            convertUs / 1000, W, G, out.width, out.height, info.codecName.empty() ? std::string("?") : info.codecName,
            gopUs, seekStrategy == SeekStrategy::Aggressive ? "aggressive" : "default");
    }
    if (B > 0)
        recordScrubDiagnostics(doSeek, backward, framesDecoded, shortPath());
    return 0;
}

} // namespace kx
