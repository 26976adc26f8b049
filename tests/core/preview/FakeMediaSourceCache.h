#pragma once
// A media source cache that makes frames instead of decoding files: every path is a clip of
// `fps` frames per second lasting `durationUs`, whose frame k has ptsUs = k * 1000000 / fps. A read
// answers the first frame at or after wantUs - 16 ms, like the reader. Reads are recorded; paths
// can be made to fail, reads can be slowed down or held until the test opens a gate.
#include "core/media/IMediaSourceCache.h"

extern "C" {
#include <libavutil/error.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace kx::test {

class FakeMediaSourceCache : public IMediaSourceCache {
public:
    struct Call {
        std::string method; // "at", "instance", "lane", "progress"
        std::string path;
        std::int64_t wantUs = 0;
        int instance = 0;
        std::string laneKey;
        int width = 0;
        int height = 0;
        std::int64_t budgetUs = 0;
    };

    explicit FakeMediaSourceCache(int fps = 30, std::int64_t durationUs = 10000000, int width = 320, int height = 180)
        : fps_(fps)
        , durationUs_(durationUs)
        , width_(width)
        , height_(height)
    {
    }

    // A frame record of the given size and time: luma from the frame number, neutral chroma.
    static VideoFrameYuv420 makeFrame(int w, int h, std::int64_t ptsUs, std::uint8_t chroma = 128)
    {
        VideoFrameYuv420 f;
        f.width = w;
        f.height = h;
        f.ptsUs = ptsUs;
        f.layout = VideoFrameYuv420::Layout::I420;
        f.strideY = w;
        f.strideU = f.strideV = (w + 1) / 2;
        f.y.assign(static_cast<std::size_t>(w) * h, static_cast<std::uint8_t>(ptsUs / 1000 % 251));
        f.u.assign(static_cast<std::size_t>(f.strideU) * ((h + 1) / 2), chroma);
        f.v.assign(f.u.size(), chroma);
        return f;
    }

    int readVideoFrameAt(const std::string& path, std::int64_t wantUs, VideoFrameYuv420& out, int targetWidth,
        int targetHeight, std::int64_t budgetUs) override
    {
        return serve({ "at", path, wantUs, 0, {}, targetWidth, targetHeight, budgetUs }, out, nullptr);
    }
    int readVideoFrameAt(const std::string& path, std::int64_t wantUs, VideoFrameYuv420& out) override
    {
        return serve({ "at", path, wantUs, 0, {}, 0, 0, 0 }, out, nullptr);
    }
    int readVideoFrameAtInstance(const std::string& path, std::int64_t wantUs, VideoFrameYuv420& out, int instance,
        int targetWidth, int targetHeight, std::int64_t budgetUs) override
    {
        return serve({ "instance", path, wantUs, instance, {}, targetWidth, targetHeight, budgetUs }, out, nullptr);
    }
    int readVideoFrameForLane(const std::string& laneKey, const std::string& path, std::int64_t wantUs,
        VideoFrameYuv420& out, int targetWidth, int targetHeight, std::int64_t budgetUs) override
    {
        return serve({ "lane", path, wantUs, 0, laneKey, targetWidth, targetHeight, budgetUs }, out, nullptr);
    }
    void releaseLane(const std::string& laneKey) override
    {
        std::lock_guard lock(mutex_);
        released_.push_back(laneKey);
    }
    int readVideoFrameAt(const std::string& path, std::int64_t wantUs, VideoFrameYuv420& out, int targetWidth,
        int targetHeight, const ProgressCallback& onProgress) override
    {
        return serve({ "progress", path, wantUs, 0, {}, targetWidth, targetHeight, 0 }, out, &onProgress);
    }
    int readAudioPcmAt(
        const std::string&, std::int64_t, std::int32_t, std::int32_t, std::int32_t, AudioPcmS16&) override
    {
        return AVERROR_STREAM_NOT_FOUND;
    }
    int readAudioPcmAtInstance(
        const std::string&, std::int64_t, std::int32_t, std::int32_t, std::int32_t, AudioPcmS16&, int) override
    {
        return AVERROR_STREAM_NOT_FOUND;
    }
    void setSeekStrategyForPath(const std::string&, bool) override { }
    void setScrubKeyframeSnapForPath(const std::string&, bool) override { }

    // Scripting.
    void failPath(const std::string& path, int rc)
    {
        std::lock_guard lock(mutex_);
        failures_[path] = rc;
    }
    void clearFailures()
    {
        std::lock_guard lock(mutex_);
        failures_.clear();
    }
    void setDelayMs(int ms)
    {
        std::lock_guard lock(mutex_);
        delayMs_ = ms;
    }
    void setChroma(std::uint8_t chroma)
    {
        std::lock_guard lock(mutex_);
        chroma_ = chroma;
    }
    // Answers this many microseconds after the frame a read should land on (a decoder overshoot).
    void setOvershootUs(std::int64_t us)
    {
        std::lock_guard lock(mutex_);
        overshootUs_ = us;
    }
    // Progressive reads hand this many intermediate frames to their callback first.
    void setProgressiveFrames(int n)
    {
        std::lock_guard lock(mutex_);
        progressiveFrames_ = n;
    }
    // While closed, reads wait inside the cache.
    void closeGate()
    {
        std::lock_guard lock(mutex_);
        gateOpen_ = false;
    }
    void openGate()
    {
        {
            std::lock_guard lock(mutex_);
            gateOpen_ = true;
        }
        cv_.notify_all();
    }
    int waitingReads() const
    {
        std::lock_guard lock(mutex_);
        return waiting_;
    }

    std::vector<Call> calls() const
    {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::size_t callCount() const
    {
        std::lock_guard lock(mutex_);
        return calls_.size();
    }
    void clearCalls()
    {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }
    std::vector<std::string> releasedLanes() const
    {
        std::lock_guard lock(mutex_);
        return released_;
    }
    std::int64_t frameDurationUs() const { return 1000000 / fps_; }
    std::int64_t frameTime(std::int64_t k) const { return k * 1000000 / fps_; }

private:
    int serve(Call call, VideoFrameYuv420& out, const ProgressCallback* onProgress)
    {
        int delay = 0;
        int rc = 0;
        std::uint8_t chroma = 128;
        std::int64_t overshoot = 0;
        int progressive = 0;
        {
            std::unique_lock lock(mutex_);
            calls_.push_back(call);
            ++waiting_;
            cv_.wait(lock, [&] { return gateOpen_; });
            --waiting_;
            delay = delayMs_;
            chroma = chroma_;
            overshoot = overshootUs_;
            progressive = progressiveFrames_;
            if (auto it = failures_.find(call.path); it != failures_.end())
                rc = it->second;
        }
        if (delay > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        if (rc != 0)
            return rc;
        // Like a reader: a forward read continues after the frame it answered last (its cursor);
        // a backward one seeks.
        const std::string reader
            = call.method + "|" + call.path + "|" + std::to_string(call.instance) + "|" + call.laneKey;
        std::int64_t from = std::max<std::int64_t>(call.wantUs - 16000, 0);
        std::int64_t k = (from * fps_ + 999999) / 1000000;
        {
            std::lock_guard lock(mutex_);
            auto it = cursors_.find(reader);
            if (it != cursors_.end() && call.wantUs >= it->second)
                k = std::max(k, (it->second * fps_ + 500000) / 1000000 + 1);
        }
        std::int64_t pts = frameTime(k);
        if (pts >= durationUs_)
            return AVERROR_EOF;
        pts += overshoot;
        {
            std::lock_guard lock(mutex_);
            cursors_[reader] = pts;
        }
        int w = width_;
        int h = height_;
        if (call.width > 0 && call.height > 0 && (w > call.width || h > call.height)) {
            const double s = std::min(double(call.width) / w, double(call.height) / h);
            w = std::max(2, int(w * s) & ~1);
            h = std::max(2, int(h * s) & ~1);
        }
        if (onProgress && *onProgress) {
            for (int i = progressive; i > 0; --i) {
                const std::int64_t early = pts - i * frameDurationUs();
                if (early < 0)
                    continue;
                if (!(*onProgress)(std::make_shared<const VideoFrameYuv420>(makeFrame(w, h, early, chroma))))
                    break;
            }
        }
        out = makeFrame(w, h, pts, chroma);
        return 0;
    }

    const int fps_;
    const std::int64_t durationUs_;
    const int width_;
    const int height_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<Call> calls_;
    std::vector<std::string> released_;
    std::map<std::string, int> failures_;
    std::map<std::string, std::int64_t> cursors_;
    int delayMs_ = 0;
    std::uint8_t chroma_ = 128;
    std::int64_t overshootUs_ = 0;
    int progressiveFrames_ = 0;
    bool gateOpen_ = true;
    int waiting_ = 0;
};

// A steady clock the test advances by hand.
class ManualClock {
public:
    std::int64_t now() const { return ms_.load(); }
    void advance(std::int64_t ms) { ms_.fetch_add(ms); }
    void set(std::int64_t ms) { ms_.store(ms); }
    std::function<std::int64_t()> fn()
    {
        return [this] { return ms_.load(); };
    }

private:
    std::atomic<std::int64_t> ms_ { 1000000 };
};

} // namespace kx::test
