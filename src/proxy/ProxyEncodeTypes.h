#pragma once
// Records that pass between the proxy manager, the proxy encode job and its pipelines, and the
// size, bitrate and progress rules the pipelines share.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace kx::proxy {

struct ProxyEncodeParams {
    std::string outputPath; // final proxy path; the job writes outputPath + ".tmp"
    std::int32_t maxWidth = 1920;
    std::int32_t maxHeight = 1080;
    std::int64_t videoBitrateBps = 6000000;
    std::int64_t audioBitrateBps = 128000;
};

struct ProxyEncodeProgress {
    std::int64_t positionUs = 0; // source time of the most recently encoded frame
    std::int64_t durationUs = 0; // source duration as probed by the running tier (0 when unknown)
    std::int32_t videoFramesIn = 0;
    std::int32_t videoFramesOut = 0;
    std::int32_t audioPacketsIn = 0;
    std::int32_t audioPacketsOut = 0;
};

enum class ProxyResult : std::int32_t {
    Ok = 0,
    Cancelled = 1,
    OpenSourceFailed = 2,
    NoVideoStream = 3,
    EncoderInitFailed = 4, // this and every later value make the job try the next tier
    MuxerInitFailed = 5,
    DecodeFailed = 6,
    EncodeFailed = 7,
    MuxWriteFailed = 8,
    AudioFailed = 9,
};

enum class ProxyTier : std::int32_t {
    None = 0,
    P1_cuda_e2e = 1,
    P2_d3d11va_sws_nvenc = 2,
    P3_software_sws = 3,
};

using ProxyProgressFn = std::function<void(const ProxyEncodeProgress&)>;
using ProxyCancelFn = std::function<bool()>;
using ProxyPauseFn = std::function<void()>;

const char* proxyResultName(ProxyResult result);
const char* proxyTierName(ProxyTier tier);

// True for the results that end the job at once (success, cancellation, unreadable source, no video).
inline bool isFinalProxyResult(ProxyResult r)
{
    return static_cast<std::int32_t>(r) < static_cast<std::int32_t>(ProxyResult::EncoderInitFailed);
}

struct ProxyDims {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// The source size fitted into the box (aspect kept, never enlarged), each side rounded up to a
// multiple of 8; the box itself when any input is not positive.
ProxyDims fitProxyDims(std::int32_t srcWidth, std::int32_t srcHeight, std::int32_t boxWidth, std::int32_t boxHeight);

// The requested bitrate, unless the output keeps the source size and the source's own bitrate is
// known: then no more than 1.5 x the source's (but at least 2 Mbit/s).
std::int64_t chooseProxyVideoBitrate(std::int64_t srcBitrate, std::int32_t srcWidth, std::int32_t srcHeight,
    std::int32_t outWidth, std::int32_t outHeight, std::int64_t requested);

// Increments a counter of the progress record the way the pipelines share it.
inline void atomicIncrement(std::int32_t& counter)
{
    std::atomic_ref<std::int32_t>(counter).fetch_add(1, std::memory_order_relaxed);
}

// Progress reports at most once per second (the first one second after creation).
class ThrottledProgress {
public:
    explicit ThrottledProgress(ProxyProgressFn callback)
        : callback_(std::move(callback))
        , startNs_(steadyNowNs())
    {
    }

    void report(const ProxyEncodeProgress& progress);

    static std::int64_t steadyNowNs()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

private:
    ProxyProgressFn callback_;
    std::int64_t startNs_ = 0;
    std::int64_t lastMs_ = 0;
};

} // namespace kx::proxy
