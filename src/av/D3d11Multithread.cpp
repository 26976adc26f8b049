#include "av/D3d11Multithread.h"

#include <spdlog/spdlog.h>

#if defined(_WIN32)
#include <d3d11.h>
extern "C" {
#include <libavutil/hwcontext.h>
#include <libavutil/hwcontext_d3d11va.h>
}
#endif

namespace kx::av {

void enableD3D11MultithreadProtection(AVBufferRef* deviceRef)
{
#if defined(_WIN32)
    ID3D11Device* device = nullptr;
    if (deviceRef && deviceRef->data) {
        auto* ctx = reinterpret_cast<AVHWDeviceContext*>(deviceRef->data);
        if (ctx->hwctx) {
            device = static_cast<AVD3D11VADeviceContext*>(ctx->hwctx)->device;
        }
    }
    if (!device) {
        SPDLOG_WARN("HwDevicePool: D3D11 device pointer is null; cannot enable multithread protection");
        return;
    }
    ID3D10Multithread* mt = nullptr;
    const HRESULT hr = device->QueryInterface(__uuidof(ID3D10Multithread), reinterpret_cast<void**>(&mt));
    if (FAILED(hr) || !mt) {
        SPDLOG_WARN("HwDevicePool: ID3D10Multithread QueryInterface failed hr=0x{:08x}; D3D11 multithread protection "
                    "NOT enabled",
            static_cast<unsigned long>(hr));
        return;
    }
    const BOOL was = mt->SetMultithreadProtected(TRUE);
    SPDLOG_INFO("HwDevicePool: D3D11 multithread protection enabled (was={})", was ? "true" : "false");
    mt->Release();
#else
    // FFmpeg builds for this platform have no D3D11VA device type, so no device context of that
    // type can reach this point with a Direct3D 11 device inside.
    (void)deviceRef;
    SPDLOG_WARN("HwDevicePool: D3D11 device pointer is null; cannot enable multithread protection");
#endif
}

} // namespace kx::av
