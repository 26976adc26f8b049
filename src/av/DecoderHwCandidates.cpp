#include "av/DecoderHwCandidates.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixdesc.h>
}

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>

namespace kx {

namespace {

void removeAll(HwModeList& list, HwMode mode)
{
    list.erase(std::remove(list.begin(), list.end(), mode), list.end());
}

bool contains(const HwModeList& list, HwMode mode)
{
    return std::find(list.begin(), list.end(), mode) != list.end();
}

const char* nameOrQuestion(const std::string& name)
{
    return name.empty() ? "?" : name.c_str();
}

struct DroppedPairs {
    std::mutex mutex;
    std::set<int64_t> reported;
};

DroppedPairs& droppedPairs()
{
    static DroppedPairs* const pairs = new DroppedPairs;
    return *pairs;
}

enum class Chroma { C420, C422, C444, Other };

struct SourceFormatClass {
    Chroma chroma = Chroma::Other;
    int depth = 0;
};

// Chroma class and bit depth from FFmpeg's descriptor; hardware formats are "other", depth 0.
SourceFormatClass classifySourceFormat(int pixFmt)
{
    SourceFormatClass c;
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(pixFmt));
    if (!desc || (desc->flags & AV_PIX_FMT_FLAG_HWACCEL) != 0) {
        return c;
    }
    c.depth = desc->comp[0].depth;
    const int w = desc->log2_chroma_w;
    const int h = desc->log2_chroma_h;
    if (w == 1 && h == 1) {
        c.chroma = Chroma::C420;
    } else if (w == 1 && h == 0) {
        c.chroma = Chroma::C422;
    } else if (w == 0 && h == 0) {
        c.chroma = Chroma::C444;
    }
    return c;
}

// 4:2:2, 4:4:4 or more than 8 bits: the primary vendor decides whether D3D11VA stays.
bool sourceFormatNeedsVendorCheck(int pixFmt)
{
    if (pixFmt == -1) {
        return false;
    }
    const SourceFormatClass c = classifySourceFormat(pixFmt);
    return c.chroma == Chroma::C422 || c.chroma == Chroma::C444 || c.depth > 8;
}

} // namespace

const char* hwModeName(HwMode mode)
{
    switch (mode) {
    case HwMode::Software:
        return "Software";
    case HwMode::D3D11VA:
        return "D3D11VA";
    case HwMode::DXVA2:
        return "DXVA2";
    case HwMode::NVDEC:
        return "NVDEC";
    case HwMode::QSV:
        return "QSV";
    }
    return "?";
}

AVHWDeviceType hwDeviceTypeFor(HwMode mode)
{
    switch (mode) {
    case HwMode::D3D11VA:
        return AV_HWDEVICE_TYPE_D3D11VA;
    case HwMode::DXVA2:
        return AV_HWDEVICE_TYPE_DXVA2;
    case HwMode::NVDEC:
        return AV_HWDEVICE_TYPE_CUDA;
    case HwMode::QSV:
        return AV_HWDEVICE_TYPE_QSV;
    default:
        return AV_HWDEVICE_TYPE_NONE;
    }
}

std::string hwModeListText(const HwModeList& list)
{
    std::string s;
    for (size_t i = 0; i < list.size(); ++i) {
        if (i) {
            s += ',';
        }
        s += hwModeName(list[i]);
    }
    return s;
}

HwModeList parseHwPriorityList(std::string_view text)
{
    HwModeList out;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t comma = text.find(',', pos);
        const std::string_view name
            = text.substr(pos, comma == std::string_view::npos ? text.size() - pos : comma - pos);
        if (name == "d3d11va") {
            out.push_back(HwMode::D3D11VA);
        } else if (name == "dxva2") {
            out.push_back(HwMode::DXVA2);
        } else if (name == "cuda") {
            out.push_back(HwMode::NVDEC);
        } else if (name == "qsv") {
            out.push_back(HwMode::QSV);
        } else {
            SPDLOG_WARN("AVDecoder: KX_HWACCEL_PRIORITY contains unknown name '{}', ignoring", name);
        }
        if (comma == std::string_view::npos) {
            break;
        }
        pos = comma + 1; // a comma at the very end ends the parsing here
    }
    return out;
}

HwModeList vendorDefaultHwPriority(GpuVendor vendor)
{
    switch (vendor) {
    case GpuVendor::Nvidia:
        return { HwMode::NVDEC, HwMode::D3D11VA };
    case GpuVendor::Intel:
        return { HwMode::QSV, HwMode::D3D11VA };
    default:
        return { HwMode::D3D11VA };
    }
}

void applyBugListFilter(HwModeList& list, GpuVendor vendor, uint32_t deviceId)
{
    const GpuBugFlags flags = gpuBugFlags(vendor, deviceId);
    if (flags == 0) {
        return;
    }
    const bool hadD3d11 = contains(list, HwMode::D3D11VA);
    if (flags & kGpuBugAvoidD3D11va) {
        removeAll(list, HwMode::D3D11VA);
    }
    if (flags & kGpuBugAvoidQsv) {
        removeAll(list, HwMode::QSV);
    }
    if (hadD3d11 && (flags & kGpuBugAvoidD3D11va) && !contains(list, HwMode::DXVA2)) {
        list.push_back(HwMode::DXVA2);
    }
    SPDLOG_WARN("AVDecoder: driver bug list matched vendor={} deviceId={:#x}; priority list now [{}]; set "
                "KX_HWACCEL_PRIORITY to override",
        gpuVendorName(vendor), deviceId, hwModeListText(list));
}

std::string describeAdapter(const AdapterEntry& a)
{
    const char* integrated = a.integrated == IntegratedKind::Integrated ? "Yes"
        : a.integrated == IntegratedKind::Discrete                      ? "No"
                                                                        : "Unknown";
    const int cls = a.integrated == IntegratedKind::Discrete ? 2 : (a.integrated == IntegratedKind::Integrated ? 1 : 0);
    const int order = a.systemOrder >= 0 ? a.systemOrder : a.dxgiIndex;
    const std::string score = a.legacyScore != 0 ? ",score=" + std::to_string(a.legacyScore) : std::string();
    const std::string caps = (a.capsProbed || a.demoted) ? ",caps=" + describeDecodeCaps(a) : std::string();
    char buf[768];
    std::snprintf(buf, sizeof buf,
        "%s(%s,%lluMB,budget=%lluMB,integrated=%s%s,class=%d,memTier=%d,order=%d,deviceId=%#06x%s%s)",
        nameOrQuestion(a.name), gpuVendorName(a.vendor), static_cast<unsigned long long>(a.dedicatedVideoMemory >> 20),
        static_cast<unsigned long long>(a.localBudget >> 20), integrated,
        a.integratedSource == IntegratedSource::Inferred ? "*" : "", cls, memoryTier(a), order,
        static_cast<unsigned>(a.deviceId), score.c_str(), caps.c_str());
    return buf;
}

HwModeList computeDefaultHwPriority(const DecodeRouting& routing)
{
    HwModeList list;
    const AdapterEntry* primary = routing.primaryAdapter();
    if (primary) {
        list = vendorDefaultHwPriority(primary->vendor);
        applyBugListFilter(list, primary->vendor, primary->deviceId);
    } else {
        list = { HwMode::D3D11VA };
    }
    std::string adapters;
    for (const AdapterEntry& a : routing.adapters) {
        if (!adapters.empty()) {
            adapters += ' ';
        }
        adapters += describeAdapter(a);
    }
    SPDLOG_INFO("AVDecoder: adapters=[{}]; primary={}; default HW priority = [{}]",
        adapters.empty() ? "none" : adapters, primary ? nameOrQuestion(primary->name) : "<none:no-adapters>",
        list.empty() ? "<sw only>" : hwModeListText(list));
    return list;
}

HwModeList defaultHwPriorityList()
{
    static const HwModeList* const list = new HwModeList(computeDefaultHwPriority(decodeRouting()));
    return *list;
}

HwModeList hwPriorityList()
{
    const char* disable = std::getenv("KX_DISABLE_HWACCEL");
    if (disable && disable[0] == '1') {
        static std::once_flag logged;
        std::call_once(
            logged, [] { SPDLOG_INFO("AVDecoder: KX_DISABLE_HWACCEL=1 -- hardware decode disabled, software only"); });
        return {};
    }
    const char* priority = std::getenv("KX_HWACCEL_PRIORITY");
    if (priority && priority[0] != '\0') {
        return parseHwPriorityList(priority);
    }
    return defaultHwPriorityList();
}

PrimaryVendorInfo primaryVendorInfo(const DecodeRouting& routing, GpuVendor legacyOrNoPrimaryVendor)
{
    const AdapterEntry* primary = routing.primaryAdapter();
    if (routing.legacy || !primary) {
        return { legacyOrNoPrimaryVendor, false };
    }
    return { primary->vendor, primary->hevc10 && primary->p010 };
}

PrimaryVendorInfo primaryVendorInfo()
{
    const DecodeRouting& routing = decodeRouting();
    if (!routing.legacy && routing.adapters.empty()) {
        // The routing's enumeration found no hardware adapter: the fallback would enumerate again
        // (another Vulkan instance on Linux) only to find none either.
        return primaryVendorInfo(routing, GpuVendor::Unknown);
    }
    if (routing.legacy || !routing.primaryAdapter()) {
        // Enumerating adapters costs milliseconds (a Vulkan instance on Linux) and decoders open
        // often; the routing is fixed for the process, and so is its fallback vendor.
        static const GpuVendor fallback = primaryGpuVendor();
        return primaryVendorInfo(routing, fallback);
    }
    return primaryVendorInfo(routing, GpuVendor::Unknown);
}

HwModeList filterModesForSourceFormat(const HwModeList& list, int sourcePixFmt, AVCodecID codec)
{
    if (!sourceFormatNeedsVendorCheck(sourcePixFmt)) {
        return list; // most sources: the primary adapter need not be looked at
    }
    return filterModesForSourceFormat(list, sourcePixFmt, codec, primaryVendorInfo());
}

HwModeList filterModesForSourceFormat(
    const HwModeList& list, int sourcePixFmt, AVCodecID codec, const PrimaryVendorInfo& primary)
{
    if (!sourceFormatNeedsVendorCheck(sourcePixFmt)) {
        return list;
    }
    const SourceFormatClass cls = classifySourceFormat(sourcePixFmt);
    const Chroma chroma = cls.chroma;
    const int depth = cls.depth;
    if (primary.vendor != GpuVendor::Nvidia && primary.vendor != GpuVendor::Amd) {
        return list;
    }
    if (primary.vendor == GpuVendor::Amd && primary.tenBitCapable && codec == AV_CODEC_ID_HEVC && chroma == Chroma::C420
        && depth == 10) {
        return list;
    }
    const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(sourcePixFmt));
    const char* label = chroma == Chroma::C422 ? "4:2:2" : (chroma == Chroma::C444 ? "4:4:4" : "4:2:0");
    SPDLOG_INFO("AVDecoder: source pix_fmt={} (chroma={} depth={}) -- removing D3D11VA (attach silently fails "
                "get_format on this NVIDIA/AMD primary adapter; NVDEC handles this format instead)",
        name ? name : "?", label, depth);
    HwModeList out = list;
    removeAll(out, HwMode::D3D11VA);
    return out;
}

HwModeList preferD3D11VAForHevc(const HwModeList& list, AVCodecID codec)
{
    if (codec != AV_CODEC_ID_HEVC || !contains(list, HwMode::NVDEC) || !contains(list, HwMode::D3D11VA)) {
        return list; // nothing to reorder: the primary adapter need not be looked at
    }
    return preferD3D11VAForHevc(list, codec, primaryVendorInfo());
}

HwModeList preferD3D11VAForHevc(const HwModeList& list, AVCodecID codec, const PrimaryVendorInfo& primary)
{
    if (codec != AV_CODEC_ID_HEVC || primary.vendor != GpuVendor::Nvidia) {
        return list;
    }
    const auto nv = std::find(list.begin(), list.end(), HwMode::NVDEC);
    const auto d3d = std::find(list.begin(), list.end(), HwMode::D3D11VA);
    if (nv == list.end() || d3d == list.end() || nv > d3d) {
        return list;
    }
    HwModeList out { HwMode::D3D11VA };
    for (HwMode m : list) {
        if (m != HwMode::D3D11VA) {
            out.push_back(m);
        }
    }
    SPDLOG_INFO("AVDecoder: HEVC on NVIDIA -- preferring D3D11VA over NVDEC (hevc_cuvid post-flush green-frame "
                "workaround)");
    return out;
}

HwModeList dropModesWithoutHwConfig(const HwModeList& list, AVCodecID codec)
{
    const AVCodec* decoder = avcodec_find_decoder(codec);
    if (!decoder) {
        return list;
    }
    auto hasConfig = [decoder](AVHWDeviceType type) {
        for (int i = 0;; ++i) {
            const AVCodecHWConfig* cfg = avcodec_get_hw_config(decoder, i);
            if (!cfg) {
                return false;
            }
            if ((cfg->methods & AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX) && cfg->device_type == type) {
                return true;
            }
        }
    };
    HwModeList out;
    std::vector<HwMode> removed;
    for (HwMode m : list) {
        if (m == HwMode::QSV || hasConfig(hwDeviceTypeFor(m))) {
            out.push_back(m);
        } else {
            removed.push_back(m);
        }
    }
    std::string text;
    {
        DroppedPairs& pairs = droppedPairs();
        std::lock_guard lock(pairs.mutex);
        for (HwMode m : removed) {
            const int64_t key = static_cast<int64_t>(codec) * 16 + static_cast<int64_t>(m);
            if (pairs.reported.insert(key).second) {
                if (!text.empty()) {
                    text += ", ";
                }
                text += hwModeName(m);
            }
        }
    }
    if (!text.empty()) {
        SPDLOG_INFO("AVDecoder: decoder '{}' (codec {}) advertises no hwaccel for {}; skipping those backends for this "
                    "codec",
            decoder->name, avcodec_get_name(codec), text);
    }
    return out;
}

HwModeList secondaryHwModes(const AdapterEntry& secondary, bool legacyRouting)
{
    HwModeList list = vendorDefaultHwPriority(secondary.vendor);
    applyBugListFilter(list, secondary.vendor, secondary.deviceId);
    if (!legacyRouting) {
        removeAll(list, HwMode::D3D11VA);
        removeAll(list, HwMode::DXVA2);
    }
    return list;
}

HwModeList defaultHwPriorityForSecondary()
{
    return defaultHwPriorityForSecondary(decodeRouting());
}

HwModeList defaultHwPriorityForSecondary(const DecodeRouting& routing)
{
    const AdapterEntry* secondary = routing.secondaryAdapter();
    if (!secondary) {
        SPDLOG_INFO("[HW-ROUTE] pip no secondary, using primary cache");
        return {};
    }
    HwModeList list = secondaryHwModes(*secondary, routing.legacy);
    SPDLOG_INFO("[HW-ROUTE] pip secondary={} modes=[{}]", nameOrQuestion(secondary->name), hwModeListText(list));
    return list;
}

int secondaryGpuTier()
{
    return secondaryGpuTier(decodeRouting());
}

int secondaryGpuTier(const DecodeRouting& routing)
{
    const AdapterEntry* s = routing.secondaryAdapter();
    if (!s) {
        return -1;
    }
    if (routing.legacy) {
        if (s->vendor == GpuVendor::Nvidia || s->vendor == GpuVendor::Amd) {
            return s->localBudget < 4 * kGiB ? 1 : 2;
        }
        return s->vendor == GpuVendor::Intel ? 1 : 0;
    }
    switch (s->integrated) {
    case IntegratedKind::Discrete:
        return memoryTier(*s) >= 3 ? 2 : 1;
    case IntegratedKind::Integrated:
        return 1;
    default:
        return 0;
    }
}

} // namespace kx
