#include "proxy/ProxyEncodeJob.h"

#include "av/HwEncoderProbe.h"
#include "proxy/ProxyJobScratch.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace kx::proxy {

namespace {

constexpr int kTransferPq = 16; // AVCOL_TRC_SMPTE2084
constexpr int kTransferHlg = 18; // AVCOL_TRC_ARIB_STD_B67

std::string trimUpper(const char* raw)
{
    std::string s(raw);
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && isSpace(s.front()))
        s.erase(s.begin());
    while (!s.empty() && isSpace(s.back()))
        s.pop_back();
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool endsWith(const std::string& s, const char* suffix)
{
    const std::string suf(suffix);
    return s.size() >= suf.size() && s.compare(s.size() - suf.size(), suf.size(), suf) == 0;
}

// True when the best video stream carries PQ or HLG; false also when the probe fails.
bool sourceIsHdr(const std::string& sourcePath)
{
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, sourcePath.c_str(), nullptr, nullptr) < 0)
        return false;
    bool hdr = false;
    if (avformat_find_stream_info(fmt, nullptr) >= 0) {
        const int index = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (index >= 0) {
            const int trc = fmt->streams[index]->codecpar->color_trc;
            hdr = trc == kTransferPq || trc == kTransferHlg;
        }
    }
    avformat_close_input(&fmt);
    return hdr;
}

} // namespace

EncoderProbeView EncoderProbeView::system()
{
    EncoderProbeView v;
    v.chain = [] { return HwEncoderProbe::instance().results(); };
    v.cudaInputSupported = [] { return HwEncoderProbe::instance().cudaInputSupported(); };
    v.scaleCudaAvailable = [] { return HwEncoderProbe::instance().scaleCudaAvailable(); };
    return v;
}

ProxyTier selectProxyTier(const char* forcedTier, const EncoderProbeView& probe)
{
    if (forcedTier && *forcedTier) {
        const std::string v = trimUpper(forcedTier);
        if (v == "P1")
            return ProxyTier::P1_cuda_e2e;
        if (v == "P2")
            return ProxyTier::P2_d3d11va_sws_nvenc;
        if (v == "P3")
            return ProxyTier::P3_software_sws;
        SPDLOG_WARN("ProxyEncodeJob: KX_PROXY_FORCE_TIER='{}' invalid, ignoring", forcedTier);
    }
    const std::vector<std::string> chain = probe.chain ? probe.chain() : std::vector<std::string> {};
    const bool hasNvenc = std::find(chain.begin(), chain.end(), "h264_nvenc") != chain.end();
    if (hasNvenc && probe.cudaInputSupported && probe.cudaInputSupported() && probe.scaleCudaAvailable
        && probe.scaleCudaAvailable())
        return ProxyTier::P1_cuda_e2e;
    if (std::any_of(chain.begin(), chain.end(), [](const std::string& n) { return n != "libopenh264"; }))
        return ProxyTier::P2_d3d11va_sws_nvenc;
    return ProxyTier::P3_software_sws;
}

bool isStillImageSource(const std::string& sourcePath)
{
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, sourcePath.c_str(), nullptr, nullptr) < 0)
        return false;
    const std::string name = fmt->iformat && fmt->iformat->name ? fmt->iformat->name : "";
    avformat_close_input(&fmt);
    return name == "image2" || name == "image2pipe" || (name.size() > 5 && endsWith(name, "_pipe"));
}

ProxyEncodeJob::ProxyEncodeJob()
    : scratch_(std::make_unique<ProxyJobScratch>())
{
}

ProxyEncodeJob::~ProxyEncodeJob() = default;

const ProxyEncodeProgress& ProxyEncodeJob::progressRecord() const
{
    return scratch_->progress;
}

ProxyEncodeProgress& ProxyEncodeJob::mutableProgressRecord()
{
    return scratch_->progress;
}

ProxyTier ProxyEncodeJob::selectInitialTier() const
{
    return selectProxyTier(std::getenv("KX_PROXY_FORCE_TIER"), EncoderProbeView::system());
}

std::vector<std::string> ProxyEncodeJob::hardwareEncoderChain() const
{
    return HwEncoderProbe::instance().results();
}

ProxyResult ProxyEncodeJob::run(const std::string& sourcePath, const ProxyEncodeParams& params,
    const ProxyProgressFn& progress, const ProxyCancelFn& isCancelled, const ProxyPauseFn& waitIfPaused)
{
    if (isStillImageSource(sourcePath)) {
        SPDLOG_ERROR("ProxyEncodeJob: source '{}' is a still image, not a video", sourcePath);
        return ProxyResult::NoVideoStream;
    }
    ProxyTier tier = selectInitialTier();
    if (tier == ProxyTier::P1_cuda_e2e && sourceIsHdr(sourcePath)) {
        SPDLOG_INFO("ProxyEncodeJob: HDR source, skipping P1 for the tone-mapping legacy pipeline");
        tier = ProxyTier::P2_d3d11va_sws_nvenc;
    }
    SPDLOG_INFO("ProxyEncodeJob: tier selected at probe time: {}", proxyTierName(tier));

    if (tier == ProxyTier::P1_cuda_e2e) {
        const ProxyResult r = runP1CudaPipeline(sourcePath, params, progress, isCancelled, waitIfPaused);
        if (isFinalProxyResult(r))
            return r;
        SPDLOG_WARN("ProxyEncodeJob: P1 CUDA pipeline failed ({}); falling back to P2 D3D11VA + sws + h264_nvenc",
            proxyResultName(r));
    }
    if (tier == ProxyTier::P1_cuda_e2e || tier == ProxyTier::P2_d3d11va_sws_nvenc) {
        const ProxyResult r = runLegacyPipeline(sourcePath, params, progress, isCancelled, waitIfPaused,
            hardwareEncoderChain(), ProxyTier::P2_d3d11va_sws_nvenc);
        if (isFinalProxyResult(r))
            return r;
        SPDLOG_WARN("ProxyEncodeJob: P2 D3D11VA pipeline failed ({}); falling back to P3 software", proxyResultName(r));
    }
    return runLegacyPipeline(
        sourcePath, params, progress, isCancelled, waitIfPaused, { "libopenh264" }, ProxyTier::P3_software_sws);
}

} // namespace kx::proxy
