#include "av/DecodeCapsProbe.h"

#include "platform/gpu/DecoderProfiles.h"

#include <spdlog/spdlog.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace kx {

namespace {

// Shared between the caller and the probe threads; lives until the last of them lets go.
struct ProbeState {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<DecodeCapsResult> results;
    std::vector<int64_t> elapsedMs; // -1: no answer yet, -2: thread start failed
    size_t remaining = 0;
};

std::string timingText(int64_t elapsedMs)
{
    if (elapsedMs >= 0) {
        return std::to_string(elapsedMs) + "ms";
    }
    return elapsedMs == -2 ? "thread start failed" : "timeout";
}

} // namespace

DecodeCapsResult probeAdapterDecodeCaps(int32_t dxgiIndex, uint32_t luidLow, int32_t luidHigh)
{
    return decodeCapsFromProfiles(platform::gpu::queryDecoderProfiles(dxgiIndex, luidLow, luidHigh));
}

DecodeCapsResult decodeCapsFromProfiles(const platform::gpu::DecoderProfileReport& report)
{
    using platform::gpu::DecoderProfileKind;
    if (!report.deviceOk || report.profiles.empty()) {
        return {};
    }
    DecodeCapsResult r;
    bool error = false;
    for (const auto& p : report.profiles) {
        if (!p.readOk) {
            error = true;
            continue;
        }
        if (p.kind == DecoderProfileKind::Other) {
            continue;
        }
        if (p.kind == DecoderProfileKind::HevcMain10) {
            r.hevc10 = true;
        }
        const bool answer = p.checkOk && p.supported;
        if (!p.checkOk) {
            error = true;
        }
        switch (p.kind) {
        case DecoderProfileKind::H264:
            r.h264 = answer;
            break;
        case DecoderProfileKind::HevcMain:
            r.hevc = answer;
            break;
        case DecoderProfileKind::HevcMain10:
            r.p010 = answer;
            break;
        default:
            break;
        }
    }
    if (error) {
        return {};
    }
    r.probed = true;
    return r;
}

std::string describeDecodeCaps(const AdapterEntry& a)
{
    std::string s;
    if (!a.capsProbed) {
        s = "Unknown";
    } else {
        s = (a.h264 && a.hevc) ? "Capable" : "Incapable";
        s += '[';
        bool first = true;
        auto add = [&](bool flag, const char* name) {
            if (!flag) {
                return;
            }
            if (!first) {
                s += ',';
            }
            s += name;
            first = false;
        };
        add(a.h264, "h264");
        add(a.hevc, "hevc");
        add(a.hevc10, "hevc10");
        add(a.p010, "p010");
        s += ']';
    }
    if (a.demoted) {
        s += "!demoted";
    }
    return s;
}

DecodeCapsProbeHooks defaultDecodeCapsProbeHooks()
{
    DecodeCapsProbeHooks hooks;
    hooks.probeAdapter = &probeAdapterDecodeCaps;
    hooks.startDetached = [](std::function<void()> task) {
        try {
            std::thread(std::move(task)).detach();
            return true;
        } catch (const std::system_error&) {
            return false;
        }
    };
    return hooks;
}

void probeDecodeCaps(std::vector<AdapterEntry>& adapters, int32_t waitMs)
{
    probeDecodeCaps(adapters, waitMs, defaultDecodeCapsProbeHooks());
}

void probeDecodeCaps(std::vector<AdapterEntry>& adapters, int32_t waitMs, const DecodeCapsProbeHooks& hooks)
{
    if (adapters.empty()) {
        return;
    }
    const size_t n = adapters.size();
    auto state = std::make_shared<ProbeState>();
    state->results.assign(n, DecodeCapsResult {});
    state->elapsedMs.assign(n, -1);
    state->remaining = n;

    for (size_t i = 0; i < n; ++i) {
        const int32_t index = adapters[i].dxgiIndex;
        const uint32_t luidLow = adapters[i].luidLow;
        const int32_t luidHigh = adapters[i].luidHigh;
        auto probe = hooks.probeAdapter;
        std::function<void()> task = [state, i, index, luidLow, luidHigh, probe]() mutable {
            const auto start = std::chrono::steady_clock::now();
            const DecodeCapsResult result = probe ? probe(index, luidLow, luidHigh) : DecodeCapsResult {};
            const auto elapsed
                = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            {
                std::lock_guard lock(state->mutex);
                state->results[i] = result;
                state->elapsedMs[i] = elapsed.count();
                --state->remaining;
            }
            state->cv.notify_all();
            state.reset();
        };
        if (!hooks.startDetached || !hooks.startDetached(std::move(task))) {
            std::lock_guard lock(state->mutex);
            state->elapsedMs[i] = -2;
            --state->remaining;
        }
    }

    std::unique_lock lock(state->mutex);
    const auto now = std::chrono::steady_clock::now();
    // A 32-bit millisecond wait (at most ~24 days) cannot overflow the steady clock.
    const auto deadline = waitMs > 0 ? now + std::chrono::milliseconds(waitMs) : now;
    state->cv.wait_until(lock, deadline, [&] { return state->remaining == 0; });

    for (size_t i = 0; i < n; ++i) {
        AdapterEntry& a = adapters[i];
        const int64_t ms = state->elapsedMs[i];
        if (ms >= 0) {
            const DecodeCapsResult& r = state->results[i];
            a.capsProbed = r.probed;
            a.h264 = r.h264;
            a.hevc = r.hevc;
            a.hevc10 = r.hevc10;
            a.p010 = r.p010;
        }
        SPDLOG_INFO(
            "decode caps probe: {} -> {} ({})", a.name.empty() ? "?" : a.name, describeDecodeCaps(a), timingText(ms));
    }
}

} // namespace kx
