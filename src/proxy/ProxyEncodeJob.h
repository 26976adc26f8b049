#pragma once
// Turns one source video into an editing proxy: H.264 fitted into a bounding box, AAC audio, in
// an MP4 written to `outputPath` + ".tmp" (the manager renames it into place after success).
//
// Three tiers, tried from the one the machine supports down to plain software:
//   P1_cuda_e2e           CUDA decode, scale_cuda, NVENC from GPU frames
//   P2_d3d11va_sws_nvenc  software decode and scaling, the probe's encoder chain
//   P3_software_sws       software decode and scaling, "libopenh264"
// A tier result of EncoderInitFailed or worse moves on to the next tier; success, cancellation,
// an unreadable source and a source without video end the job at once.
//
// `run` is called once, on the caller's (worker) thread; the callbacks run on that thread.
#include "proxy/ProxyEncodeTypes.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kx::proxy {

struct ProxyJobScratch;

// What the tier choice reads of the hardware encoder probe (asked lazily, in this order).
struct EncoderProbeView {
    std::function<std::vector<std::string>()> chain;
    std::function<bool()> cudaInputSupported;
    std::function<bool()> scaleCudaAvailable;

    // The process's probe.
    static EncoderProbeView system();
};

// The initial tier from a forced-tier text (KX_PROXY_FORCE_TIER; may be null) and the probe.
ProxyTier selectProxyTier(const char* forcedTier, const EncoderProbeView& probe);

// True when libavformat recognises the file as a still image (image2 or an image pipe demuxer).
bool isStillImageSource(const std::string& sourcePath);

class ProxyEncodeJob {
public:
    ProxyEncodeJob();
    virtual ~ProxyEncodeJob();
    ProxyEncodeJob(const ProxyEncodeJob&) = delete;
    ProxyEncodeJob& operator=(const ProxyEncodeJob&) = delete;

    virtual ProxyResult run(const std::string& sourcePath, const ProxyEncodeParams& params,
        const ProxyProgressFn& progress, const ProxyCancelFn& isCancelled, const ProxyPauseFn& waitIfPaused);

    // KX_PROXY_FORCE_TIER, else the hardware encoder probe.
    ProxyTier selectInitialTier() const;

    // One attempt of the software-decoding pipeline (P2 or P3) with the given encoder chain.
    virtual ProxyResult runLegacyPipeline(const std::string& sourcePath, const ProxyEncodeParams& params,
        const ProxyProgressFn& progress, const ProxyCancelFn& isCancelled, const ProxyPauseFn& waitIfPaused,
        const std::vector<std::string>& encoderChain, ProxyTier tier);
    // One attempt of the CUDA end-to-end pipeline.
    virtual ProxyResult runP1CudaPipeline(const std::string& sourcePath, const ProxyEncodeParams& params,
        const ProxyProgressFn& progress, const ProxyCancelFn& isCancelled, const ProxyPauseFn& waitIfPaused);

    // The job-wide progress record (its counters span every tier tried).
    const ProxyEncodeProgress& progressRecord() const;

protected:
    // The encoder chain P2 runs with (the probe's preferred chain).
    virtual std::vector<std::string> hardwareEncoderChain() const;
    ProxyEncodeProgress& mutableProgressRecord();

private:
    std::unique_ptr<ProxyJobScratch> scratch_;
};

} // namespace kx::proxy
