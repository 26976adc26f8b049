#pragma once
// The ordered hardware decoding modes a decoder tries before software: the process-wide default
// order from the primary decode adapter, the environment overrides (KX_DISABLE_HWACCEL,
// KX_HWACCEL_PRIORITY), the driver bug list, the per-source filters, and the separate list for
// the secondary GPU that decodes picture-in-picture layers.
#include <cstdint> // before FFmpeg: its headers need UINT64_C in C++
extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/hwcontext.h>
}

#include "av/DecodeRouting.h"
#include "av/GpuVendor.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

enum class HwMode : uint8_t {
    Software = 0,
    D3D11VA = 1,
    DXVA2 = 2,
    NVDEC = 3,
    QSV = 4,
};

// Most preferred first; Software is never stored (it is implied after the last entry).
using HwModeList = std::vector<HwMode>;

const char* hwModeName(HwMode mode);
AVHWDeviceType hwDeviceTypeFor(HwMode mode);
// Display names joined by ',' without blanks.
std::string hwModeListText(const HwModeList& list);

// The list for a decoder without a per-instance list: empty with KX_DISABLE_HWACCEL=1, parsed
// from KX_HWACCEL_PRIORITY when set, else the process-wide default list.
HwModeList hwPriorityList();
HwModeList parseHwPriorityList(std::string_view text);

// The process-wide default list (computed once, on first use).
HwModeList defaultHwPriorityList();
// How the default list is computed from a routing (logs the "adapters=[...]" line).
HwModeList computeDefaultHwPriority(const DecodeRouting& routing);

HwModeList vendorDefaultHwPriority(GpuVendor vendor);
void applyBugListFilter(HwModeList& list, GpuVendor vendor, uint32_t deviceId);

// The primary decode vendor and whether it decodes 10-bit HEVC to P010.
struct PrimaryVendorInfo {
    GpuVendor vendor = GpuVendor::Unknown;
    bool tenBitCapable = false;
};
PrimaryVendorInfo primaryVendorInfo();
// From a routing; legacyOrNoPrimaryVendor stands for primaryGpuVendor() when the routing is
// legacy or has no primary adapter.
PrimaryVendorInfo primaryVendorInfo(const DecodeRouting& routing, GpuVendor legacyOrNoPrimaryVendor);

// Per-source filters, applied by the decoder in this order.
HwModeList filterModesForSourceFormat(const HwModeList& list, int sourcePixFmt, AVCodecID codec);
HwModeList filterModesForSourceFormat(
    const HwModeList& list, int sourcePixFmt, AVCodecID codec, const PrimaryVendorInfo& primary);
HwModeList preferD3D11VAForHevc(const HwModeList& list, AVCodecID codec);
HwModeList preferD3D11VAForHevc(const HwModeList& list, AVCodecID codec, const PrimaryVendorInfo& primary);
HwModeList dropModesWithoutHwConfig(const HwModeList& list, AVCodecID codec);

// The secondary GPU's list (empty: no secondary cache) and its lane tier (-1, 0, 1 or 2).
HwModeList defaultHwPriorityForSecondary();
HwModeList defaultHwPriorityForSecondary(const DecodeRouting& routing);
HwModeList secondaryHwModes(const AdapterEntry& secondary, bool legacyRouting);
int secondaryGpuTier();
int secondaryGpuTier(const DecodeRouting& routing);

// One adapter for the log: "name(NVIDIA,8192MB,budget=7000MB,integrated=No,class=2,...)".
std::string describeAdapter(const AdapterEntry& adapter);

} // namespace kx
