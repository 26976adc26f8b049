#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace kx::media {

// Milliseconds of the steady clock.
inline std::int64_t steadyNowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Microseconds of the steady clock.
inline std::int64_t steadyNowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// True for at most one caller per `intervalMs` for the given process-wide stamp: the winner of a
// compare-and-swap on the last emission time. Frequent log lines of many readers share one stamp
// per message kind.
inline bool rateLimitAllow(std::atomic<std::int64_t>& lastMs, std::int64_t intervalMs = 1000)
{
    const std::int64_t now = steadyNowMs();
    std::int64_t last = lastMs.load(std::memory_order_relaxed);
    if (last != 0 && now - last < intervalMs)
        return false;
    return lastMs.compare_exchange_strong(last, now, std::memory_order_relaxed);
}

} // namespace kx::media
