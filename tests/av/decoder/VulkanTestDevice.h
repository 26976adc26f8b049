#pragma once
// A real FFmpeg hardware device on machines without a GPU: Mesa's software Vulkan driver
// (lavapipe). Put into the process-wide CUDA slot, it makes a decoder opened in NVDEC mode go
// through FFmpeg's hardware setup for real: FFmpeg refuses the CUDA format for a Vulkan device and
// asks the format callback again without it, which is the decoder's format-rejection path. Its
// frames contexts also accept uploads and downloads, so hardware-frame conversion can be fed real
// hardware surfaces.
#include "av/HwDevicePool.h"

extern "C" {
#include <libavutil/hwcontext.h>
}

#include <mutex>

namespace kx::test {

// A fresh Vulkan device (the caller owns the reference), or null when Vulkan is unavailable.
inline AVBufferRef* createVulkanDevice()
{
    AVBufferRef* device = nullptr;
    if (av_hwdevice_ctx_create(&device, AV_HWDEVICE_TYPE_VULKAN, nullptr, nullptr, 0) < 0)
        return nullptr;
    return device;
}

// Installs one Vulkan device as the process's shared CUDA device (once per process) and returns
// it, or null when Vulkan is unavailable or something asked for CUDA before.
inline AVBufferRef* vulkanDeviceInCudaSlot()
{
    static AVBufferRef* installed = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        AVBufferRef* device = createVulkanDevice();
        if (device && av::installSharedDeviceForTesting(AV_HWDEVICE_TYPE_CUDA, device))
            installed = device; // kept for the life of the process, like the pool's own devices
        else
            av_buffer_unref(&device);
    });
    return installed;
}

} // namespace kx::test
