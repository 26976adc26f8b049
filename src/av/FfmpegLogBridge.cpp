#include "av/FfmpegLogBridge.h"

extern "C" {
#include <libavutil/log.h>
}

#include <spdlog/spdlog.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>

namespace kx {

namespace {

int64_t monotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

FfmpegLogThrottle& processThrottle()
{
    static FfmpegLogThrottle* const throttle = new FfmpegLogThrottle;
    return *throttle;
}

} // namespace

uint64_t FfmpegLogThrottle::messageKey(std::string_view className, std::string_view message)
{
    uint64_t h = 14695981039346656037ull;
    auto feed = [&h](unsigned char c) {
        h ^= c;
        h *= 1099511628211ull;
    };
    for (char c : className) {
        feed(static_cast<unsigned char>(c));
    }
    feed('|');
    bool inDigits = false;
    for (char c : message) {
        if (c >= '0' && c <= '9') {
            if (!inDigits) {
                feed('#');
                inDigits = true;
            }
            continue;
        }
        inDigits = false;
        feed(static_cast<unsigned char>(c));
    }
    return h;
}

FfmpegLogThrottleDecision FfmpegLogThrottle::decide(std::string_view className, std::string_view message, int64_t nowNs)
{
    const uint64_t key = messageKey(className, message);
    std::lock_guard lock(mutex_);
    if (table_.size() >= kMaxKeys && table_.find(key) == table_.end()) {
        table_.clear();
    }
    auto [it, inserted] = table_.try_emplace(key);
    Entry& e = it->second;
    if (inserted || nowNs - e.lastEmitNs >= kWindowNs) {
        FfmpegLogThrottleDecision d { true, e.suppressed };
        e.suppressed = 0;
        e.lastEmitNs = nowNs;
        return d;
    }
    ++e.suppressed;
    return { false, 0 };
}

size_t FfmpegLogThrottle::size() const
{
    std::lock_guard lock(mutex_);
    return table_.size();
}

FfmpegLogThrottleDecision throttleFfmpegLog(std::string_view className, std::string_view message)
{
    return processThrottle().decide(className, message, monotonicNs());
}

void bridgeFfmpegLog(FfmpegLogThrottle& throttle, void* avcl, int level, const char* fmt, va_list args, int64_t nowNs)
{
    if (level > av_log_get_level() || !fmt) {
        return;
    }
    char buf[1024];
    const int n = std::vsnprintf(buf, sizeof buf, fmt, args);
    if (n < 1) {
        return;
    }
    std::string message(buf);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
        message.pop_back();
    }
    if (message.empty()) {
        return;
    }

    const char* className = nullptr;
    if (avcl) {
        const AVClass* cls = *static_cast<const AVClass* const*>(avcl);
        if (cls) {
            className = cls->item_name ? cls->item_name(avcl) : cls->class_name;
        }
    }

    if (level <= AV_LOG_WARNING) {
        const FfmpegLogThrottleDecision d = throttle.decide(className ? className : "", message, nowNs);
        if (!d.emit) {
            return;
        }
        if (d.suppressed > 0) {
            message += " (+" + std::to_string(d.suppressed) + " similar suppressed)";
        }
    }

    if (level <= AV_LOG_ERROR) {
        if (className) {
            SPDLOG_ERROR("[ffmpeg:{}] {}", className, message);
        } else {
            SPDLOG_ERROR("[ffmpeg] {}", message);
        }
    } else if (level <= AV_LOG_WARNING) {
        if (className) {
            SPDLOG_WARN("[ffmpeg:{}] {}", className, message);
        } else {
            SPDLOG_WARN("[ffmpeg] {}", message);
        }
    } else if (level == AV_LOG_INFO) {
        if (className) {
            SPDLOG_INFO("[ffmpeg:{}] {}", className, message);
        } else {
            SPDLOG_INFO("[ffmpeg] {}", message);
        }
    } else {
        if (className) {
            SPDLOG_DEBUG("[ffmpeg:{}] {}", className, message);
        } else {
            SPDLOG_DEBUG("[ffmpeg] {}", message);
        }
    }
}

void forwardFfmpegLog(void* avcl, int level, const char* fmt, va_list args)
{
    bridgeFfmpegLog(processThrottle(), avcl, level, fmt, args, monotonicNs());
}

void installFfmpegLogBridge()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(&forwardFfmpegLog); });
}

} // namespace kx
