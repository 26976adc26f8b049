#pragma once
// FFmpeg's log messages in our log: levels mapped, class names kept, and bursts of similar
// warnings and errors held back (one line per kind of message per 5 seconds, with a count).
#include <cstdarg>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace kx {

struct FfmpegLogThrottleDecision {
    bool emit = false;
    int32_t suppressed = 0; // held-back messages of this kind, reported with the emitted one
};

// The throttle table. The process has one (used by the bridge); tests make their own.
class FfmpegLogThrottle {
public:
    static constexpr size_t kMaxKeys = 256;
    static constexpr int64_t kWindowNs = 5'000'000'000;

    // Messages that differ only in their numbers share a key.
    static uint64_t messageKey(std::string_view className, std::string_view message);

    FfmpegLogThrottleDecision decide(std::string_view className, std::string_view message, int64_t nowNs);
    size_t size() const;

private:
    struct Entry {
        int32_t suppressed = 0;
        int64_t lastEmitNs = 0;
    };
    mutable std::mutex mutex_;
    std::unordered_map<uint64_t, Entry> table_;
};

// The process-wide throttle, on the monotonic clock.
FfmpegLogThrottleDecision throttleFfmpegLog(std::string_view className, std::string_view message);

// Installs forwardFfmpegLog as FFmpeg's log callback (once per process).
void installFfmpegLogBridge();

// FFmpeg's log callback.
void forwardFfmpegLog(void* avcl, int level, const char* fmt, va_list args);

// The callback's work with an explicit throttle and time (forwardFfmpegLog uses the process-wide
// throttle and the monotonic clock).
void bridgeFfmpegLog(FfmpegLogThrottle& throttle, void* avcl, int level, const char* fmt, va_list args, int64_t nowNs);

} // namespace kx
