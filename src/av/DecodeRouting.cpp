#include "av/DecodeRouting.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdlib>

namespace kx {

namespace {

bool isHardwareVendor(GpuVendor v)
{
    return v == GpuVendor::Nvidia || v == GpuVendor::Amd || v == GpuVendor::Intel;
}

int32_t legacyMemoryPoints(uint64_t budget)
{
    if (budget >= 8 * kGiB) {
        return 40;
    }
    if (budget >= 4 * kGiB) {
        return 30;
    }
    if (budget >= 2 * kGiB) {
        return 20;
    }
    if (budget >= kGiB) {
        return 10;
    }
    return 5;
}

int32_t legacyScoreOf(const AdapterEntry& a)
{
    switch (a.vendor) {
    case GpuVendor::Nvidia:
    case GpuVendor::Amd:
        return 60 + legacyMemoryPoints(a.localBudget);
    case GpuVendor::Intel:
        return 45;
    case GpuVendor::Microsoft:
        return 5;
    default:
        return 25;
    }
}

} // namespace

RoutingKey routingKey(const AdapterEntry& a)
{
    RoutingKey k;
    k.v[0] = a.demoted ? 0 : 1;
    k.v[1] = a.decodeScore;
    k.v[2] = a.integrated == IntegratedKind::Discrete ? 2 : (a.integrated == IntegratedKind::Integrated ? 1 : 0);
    k.v[3] = memoryTier(a);
    k.v[4] = a.systemOrder >= 0 ? -a.systemOrder : -a.dxgiIndex;
    k.v[5] = -a.dxgiIndex;
    return k;
}

DecodeRouting buildLegacyRouting(std::vector<AdapterEntry> adapters)
{
    DecodeRouting r;
    r.legacy = true;
    for (AdapterEntry& a : adapters) {
        a.legacyScore = legacyScoreOf(a);
    }
    std::stable_sort(adapters.begin(), adapters.end(),
        [](const AdapterEntry& x, const AdapterEntry& y) { return x.legacyScore > y.legacyScore; });
    r.adapters = std::move(adapters);
    if (!r.adapters.empty()) {
        r.primary = 0;
        r.secondary = r.adapters.size() >= 2 ? 1 : -1;
        r.reason = "KX_HWACCEL_CAPS_ROUTING=0";
    }
    return r;
}

DecodeRouting buildRankedRouting(std::vector<AdapterEntry> adapters, bool probeRan)
{
    DecodeRouting r;
    r.systemOrdered = !adapters.empty();
    for (AdapterEntry& a : adapters) {
        a.demoted = false;
        a.decodeScore = 4;
    }

    if (probeRan) {
        if (adapters.size() >= 2) {
            bool anyHardwareLeft = false;
            for (AdapterEntry& a : adapters) {
                if (isHardwareVendor(a.vendor)) {
                    a.demoted = a.capsProbed && !(a.h264 && a.hevc);
                    anyHardwareLeft = anyHardwareLeft || !a.demoted;
                }
            }
            for (AdapterEntry& a : adapters) {
                if (anyHardwareLeft) {
                    if (!isHardwareVendor(a.vendor)) {
                        a.demoted = true;
                    }
                } else {
                    a.demoted = false;
                }
            }
        }
        for (AdapterEntry& a : adapters) {
            if (!isHardwareVendor(a.vendor)) {
                a.decodeScore = 0;
                continue;
            }
            const GpuBugFlags flags = gpuBugFlags(a.vendor, a.deviceId);
            const bool zeroed = (a.vendor == GpuVendor::Amd && (flags & kGpuBugAvoidD3D11va))
                || (a.vendor == GpuVendor::Intel && (flags & kGpuBugAvoidD3D11va) && (flags & kGpuBugAvoidQsv));
            if (zeroed) {
                a.decodeScore = 0;
            } else if (!a.capsProbed) {
                a.decodeScore = 4;
            } else {
                a.decodeScore = int(a.h264) + int(a.hevc) + int(a.hevc10) + int(a.p010);
            }
        }
    }

    for (AdapterEntry& a : adapters) {
        if (a.vendor == GpuVendor::Microsoft) {
            a.integrated = IntegratedKind::Unknown;
            a.integratedSource = IntegratedSource::None;
        } else if (a.integrated == IntegratedKind::Unknown) {
            a.integrated = inferIntegrated(a);
            a.integratedSource = IntegratedSource::Inferred;
        }
        if (a.systemOrder < 0) {
            r.systemOrdered = false;
        }
    }

    std::stable_sort(adapters.begin(), adapters.end(),
        [](const AdapterEntry& x, const AdapterEntry& y) { return routingKey(x) > routingKey(y); });
    r.adapters = std::move(adapters);
    if (r.adapters.empty()) {
        return r;
    }
    r.primary = 0;
    const GpuVendor primaryVendor = r.adapters[0].vendor;
    for (size_t i = 1; i < r.adapters.size(); ++i) {
        const AdapterEntry& a = r.adapters[i];
        if (a.demoted) {
            continue;
        }
        bool eligible = false;
        if (a.vendor == GpuVendor::Nvidia) {
            eligible = true;
        } else if (a.vendor == GpuVendor::Intel) {
            eligible = (gpuBugFlags(a.vendor, a.deviceId) & kGpuBugAvoidQsv) == 0;
        }
        if (eligible && a.vendor != primaryVendor) {
            r.secondary = static_cast<int32_t>(i);
            break;
        }
    }

    if (r.adapters.size() == 1) {
        r.reason = "single-adapter";
    } else {
        const RoutingKey k0 = routingKey(r.adapters[0]);
        const RoutingKey k1 = routingKey(r.adapters[1]);
        r.reason = "tie";
        for (size_t e = 0; e < k0.v.size(); ++e) {
            if (k0.v[e] != k1.v[e]) {
                r.reason = kRoutingKeyNames[e];
                if (e == 4 && (r.adapters[0].systemOrder < 0 || r.adapters[1].systemOrder < 0)) {
                    r.reason = "dxgiIndex";
                }
                break;
            }
        }
    }
    return r;
}

DecodeRoutingInputs systemDecodeRoutingInputs()
{
    DecodeRoutingInputs in;
    in.enumerate = [] { return enumerateGpuAdapters(); };
    in.probe = [](std::vector<AdapterEntry>& adapters) { probeDecodeCaps(adapters, 3000); };
    in.diag = [](const std::vector<AdapterEntry>& adapters) { logGpuDiagnostics(adapters); };
    in.capsRoutingEnv = std::getenv("KX_HWACCEL_CAPS_ROUTING");
    in.gpuDiagEnv = std::getenv("KX_GPU_DIAG");
    return in;
}

DecodeRouting computeDecodeRouting(const DecodeRoutingInputs& in)
{
    const bool legacy = in.capsRoutingEnv && in.capsRoutingEnv[0] == '0';
    std::vector<AdapterEntry> adapters = in.enumerate ? in.enumerate() : std::vector<AdapterEntry> {};
    if (in.gpuDiagEnv && in.gpuDiagEnv[0] == '1' && in.diag) {
        in.diag(adapters);
    }
    DecodeRouting r;
    if (legacy) {
        r = buildLegacyRouting(std::move(adapters));
    } else {
        bool probeRan = false;
        if (adapters.size() >= 2 || (adapters.size() == 1 && adapters[0].vendor == GpuVendor::Amd)) {
            if (in.probe) {
                in.probe(adapters);
            }
            probeRan = true;
        }
        r = buildRankedRouting(std::move(adapters), probeRan);
    }
    const AdapterEntry* p = r.primaryAdapter();
    const AdapterEntry* s = r.secondaryAdapter();
    SPDLOG_INFO("decode routing: primary={} secondary={} source={} order={} reason={}", p ? p->name : "<none>",
        s ? s->name : "<none>", r.legacy ? "legacy" : "rank", r.systemOrdered ? "system" : "dxgi",
        r.reason.empty() ? "<no-adapters>" : r.reason);
    return r;
}

const DecodeRouting& decodeRouting()
{
    // Never destroyed: decoders on detached threads may read it during exit.
    static const DecodeRouting* const routing = new DecodeRouting(computeDecodeRouting(systemDecodeRoutingInputs()));
    return *routing;
}

} // namespace kx
