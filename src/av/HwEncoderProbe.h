#pragma once
// Which hardware H.264 encoders of this FFmpeg build open on this machine, in the order they
// should be tried (the preferred chain, always ending with the software encoder "libopenh264"),
// and whether NVENC takes frames that stay on the GPU. Computed once per process.
#include "av/GpuVendor.h"

#include <array>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace kx {

// The encoders tried for a vendor, in order.
std::array<const char*, 4> vendorEncoderCandidates(GpuVendor vendor);

class HwEncoderProbe {
public:
    // What the probe reads of the machine; replaceable for tests.
    struct Environment {
        std::function<std::vector<AdapterEntry>()> enumerateAdapters;
        std::function<GpuVendor(std::string& name)> primaryGpuVendor;
        std::function<bool(const std::string& encoderName)> probeSingleCodec;
        std::function<bool(const std::string& encoderName, int hwPixFmt)> probeHwInput;
        std::function<bool(const char* filterName)> filterExists;
    };

    static Environment systemEnvironment();
    static HwEncoderProbe& instance();

    explicit HwEncoderProbe(Environment env);

    // The preferred chain (runs the probe on the first call; concurrent callers wait).
    const std::vector<std::string>& results();
    bool cudaInputSupported();
    bool scaleCudaAvailable();
    bool d3d11InputSupported();
    bool scaleD3d11Available();

    // The chain for these adapters and primary vendor, probing candidates with `probe`.
    static std::vector<std::string> computeChain(const std::vector<AdapterEntry>& adapters, GpuVendor primary,
        const std::string& primaryName, const std::function<bool(const std::string&)>& probe);

private:
    void probeOnce();
    void probeZeroCopyOnce();

    Environment env_;
    std::once_flag chainOnce_;
    std::once_flag zeroCopyOnce_;
    std::vector<std::string> chain_;
    bool cudaInput_ = false;
    bool d3d11Input_ = false;
    bool scaleCuda_ = false;
    bool scaleD3d11_ = false;
};

// Opens `name` on the probe's test configuration (320x240, 30 fps, 400 kbit/s, GOP 12) and
// closes it again; logs the outcome.
bool probeSingleCodec(const std::string& name);
// Opens `name` with hardware frames of `hwPixFmt` (AV_PIX_FMT_CUDA or AV_PIX_FMT_D3D11) as input.
bool probeHwInput(const std::string& name, int hwPixFmt);

} // namespace kx
