#include "av/HwEncoderProbe.h"

#include "av/AvError.h"
#include "av/FfmpegLogBridge.h"
#include "av/HwDevicePool.h"

#include <cstdint>
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavutil/hwcontext.h>
#include <libavutil/opt.h>
}

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>

namespace kx {

namespace {

int64_t elapsedMs(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

void applyTestConfiguration(AVCodecContext* c, AVPixelFormat pixFmt)
{
    c->width = 320;
    c->height = 240;
    c->time_base = AVRational { 1, 30 };
    c->framerate = AVRational { 30, 1 };
    c->bit_rate = 400000;
    c->gop_size = 12;
    c->pix_fmt = pixFmt;
}

std::string joinChain(const std::vector<std::string>& chain)
{
    std::string s;
    for (size_t i = 0; i < chain.size(); ++i) {
        if (i) {
            s += ',';
        }
        s += chain[i];
    }
    return s;
}

} // namespace

std::array<const char*, 4> vendorEncoderCandidates(GpuVendor vendor)
{
    switch (vendor) {
    case GpuVendor::Amd:
        return { "h264_amf", "h264_mf", "h264_nvenc", "h264_qsv" };
    case GpuVendor::Intel:
        return { "h264_qsv", "h264_mf", "h264_nvenc", "h264_amf" };
    default: // Nvidia, Unknown, Microsoft, Other
        return { "h264_nvenc", "h264_mf", "h264_amf", "h264_qsv" };
    }
}

bool probeSingleCodec(const std::string& name)
{
    const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
    if (!codec) {
        SPDLOG_INFO("HwEncoderProbe: '{}' not in this ffmpeg build", name);
        return false;
    }
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (!ctx) {
        SPDLOG_WARN("HwEncoderProbe: alloc_context3 OOM for '{}'", name);
        return false;
    }
    applyTestConfiguration(ctx, AV_PIX_FMT_YUV420P);
    AVDictionary* opts = nullptr;
    if (name == "h264_nvenc") {
        av_dict_set(&opts, "preset", "p4", 0);
    } else if (name == "h264_amf") {
        av_dict_set(&opts, "usage", "transcoding", 0);
    } else if (name == "h264_qsv") {
        ctx->pix_fmt = AV_PIX_FMT_NV12;
        AVBufferRef* qsv = av::sharedDevice(AV_HWDEVICE_TYPE_QSV);
        if (!qsv) {
            SPDLOG_INFO("HwEncoderProbe: h264_qsv probe skipped -- no QSV device");
            avcodec_free_context(&ctx);
            return false;
        }
        ctx->hw_device_ctx = av_buffer_ref(qsv);
    }
    const auto start = std::chrono::steady_clock::now();
    const int rc = avcodec_open2(ctx, codec, &opts);
    const int64_t ms = elapsedMs(start);
    av_dict_free(&opts);
    avcodec_free_context(&ctx);
    if (rc == 0) {
        SPDLOG_INFO("HwEncoderProbe: '{}' available ({} ms)", name, ms);
        return true;
    }
    SPDLOG_INFO(
        "HwEncoderProbe: '{}' unavailable: avcodec_open2 returned {} ({}) ({} ms)", name, rc, av::avErrorText(rc), ms);
    return false;
}

bool probeHwInput(const std::string& name, int hwPixFmt)
{
    const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
    if (!codec) {
        return false;
    }
    const AVHWDeviceType type = hwPixFmt == AV_PIX_FMT_CUDA ? AV_HWDEVICE_TYPE_CUDA : AV_HWDEVICE_TYPE_D3D11VA;
    AVBufferRef* device = av::sharedDevice(type);
    if (!device) {
        SPDLOG_INFO("HwEncoderProbe: hw input probe '{}' skipped -- no shared device for type {}", name,
            static_cast<int>(type));
        return false;
    }
    AVBufferRef* frames = av_hwframe_ctx_alloc(device);
    if (!frames) {
        return false;
    }
    auto* fc = reinterpret_cast<AVHWFramesContext*>(frames->data);
    fc->format = static_cast<AVPixelFormat>(hwPixFmt);
    fc->sw_format = AV_PIX_FMT_NV12;
    fc->width = 320;
    fc->height = 240;
    fc->initial_pool_size = 2;
    int rc = av_hwframe_ctx_init(frames);
    if (rc < 0) {
        av_buffer_unref(&frames);
        SPDLOG_INFO("HwEncoderProbe: av_hwframe_ctx_init({}) failed for '{}': {} ({})", static_cast<int>(type), name,
            rc, av::avErrorText(rc));
        return false;
    }
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (!ctx) {
        av_buffer_unref(&frames);
        return false;
    }
    applyTestConfiguration(ctx, static_cast<AVPixelFormat>(hwPixFmt));
    ctx->hw_frames_ctx = av_buffer_ref(frames);
    AVDictionary* opts = nullptr;
    if (name == "h264_nvenc") {
        av_dict_set(&opts, "preset", "p4", 0);
    }
    rc = avcodec_open2(ctx, codec, &opts);
    av_dict_free(&opts);
    avcodec_free_context(&ctx);
    av_buffer_unref(&frames);
    if (rc == 0) {
        SPDLOG_INFO("HwEncoderProbe: '{}' accepts hw pix_fmt {} (zero-copy ok)", name, hwPixFmt);
        return true;
    }
    SPDLOG_INFO("HwEncoderProbe: '{}' rejects hw pix_fmt {}: {} ({})", name, hwPixFmt, rc, av::avErrorText(rc));
    return false;
}

HwEncoderProbe::Environment HwEncoderProbe::systemEnvironment()
{
    Environment env;
    env.enumerateAdapters = [] { return enumerateGpuAdapters(); };
    env.primaryGpuVendor = [](std::string& name) { return kx::primaryGpuVendor(name); };
    env.probeSingleCodec = [](const std::string& name) { return kx::probeSingleCodec(name); };
    env.probeHwInput = [](const std::string& name, int fmt) { return kx::probeHwInput(name, fmt); };
    env.filterExists = [](const char* filter) { return avfilter_get_by_name(filter) != nullptr; };
    return env;
}

HwEncoderProbe& HwEncoderProbe::instance()
{
    static HwEncoderProbe* const probe = new HwEncoderProbe(systemEnvironment());
    return *probe;
}

HwEncoderProbe::HwEncoderProbe(Environment env)
    : env_(std::move(env))
{
}

std::vector<std::string> HwEncoderProbe::computeChain(const std::vector<AdapterEntry>& adapters, GpuVendor primary,
    const std::string& primaryName, const std::function<bool(const std::string&)>& probe)
{
    std::vector<GpuVendor> vendors { primary };
    for (const AdapterEntry& a : adapters) {
        if (a.vendor == primary || a.vendor == GpuVendor::Unknown || a.vendor == GpuVendor::Microsoft
            || std::find(vendors.begin(), vendors.end(), a.vendor) != vendors.end()) {
            continue;
        }
        vendors.push_back(a.vendor);
        SPDLOG_INFO("HwEncoderProbe: secondary GPU vendor = {} ({}, deviceId={:#x})", gpuVendorName(a.vendor), a.name,
            a.deviceId);
    }
    auto any = [&](GpuVendor v) {
        return primary == v
            || std::any_of(adapters.begin(), adapters.end(), [v](const AdapterEntry& a) { return a.vendor == v; });
    };
    const bool hasIntel = any(GpuVendor::Intel);
    const bool hasNvidia = any(GpuVendor::Nvidia);
    const bool hasAmd = any(GpuVendor::Amd);
    (void)primaryName;

    std::vector<std::string> chain;
    auto check = [&](const std::string& name) {
        if (name == "h264_qsv" && !hasIntel) {
            SPDLOG_DEBUG("HwEncoderProbe: h264_qsv probe skipped -- no Intel adapter present");
            return;
        }
        if (name == "h264_nvenc" && !hasNvidia) {
            SPDLOG_DEBUG("HwEncoderProbe: h264_nvenc probe skipped -- no NVIDIA adapter present");
            return;
        }
        if (name == "h264_amf" && !hasAmd) {
            SPDLOG_DEBUG("HwEncoderProbe: h264_amf probe skipped -- no AMD adapter present");
            return;
        }
        if (std::find(chain.begin(), chain.end(), name) != chain.end()) {
            return;
        }
        if (probe && probe(name)) {
            chain.push_back(name);
        }
    };
    for (GpuVendor v : vendors) {
        for (const char* name : vendorEncoderCandidates(v)) {
            check(name);
        }
    }
    if (adapters.empty()) {
        for (const char* name : vendorEncoderCandidates(primary)) {
            check(name);
        }
    }
    chain.emplace_back("libopenh264");
    return chain;
}

void HwEncoderProbe::probeOnce()
{
    installFfmpegLogBridge();
    const auto start = std::chrono::steady_clock::now();
    const std::vector<AdapterEntry> adapters
        = env_.enumerateAdapters ? env_.enumerateAdapters() : std::vector<AdapterEntry> {};
    std::string primaryName;
    const GpuVendor primary = env_.primaryGpuVendor ? env_.primaryGpuVendor(primaryName) : GpuVendor::Unknown;
    uint32_t deviceId = 0;
    for (const AdapterEntry& a : adapters) {
        if (a.vendor == primary && a.name == primaryName) {
            deviceId = a.deviceId;
            break;
        }
    }
    SPDLOG_INFO("HwEncoderProbe: primary GPU = {} ({}, deviceId={:#x}), {} DXGI adapter(s) found",
        gpuVendorName(primary), primaryName.empty() ? "no device name" : primaryName, deviceId, adapters.size());
    std::vector<std::string> chain = computeChain(adapters, primary, primaryName, env_.probeSingleCodec);
    SPDLOG_INFO("HwEncoderProbe: probed in {} ms; preferred chain = [{}]", elapsedMs(start), joinChain(chain));
    chain_ = std::move(chain);
}

void HwEncoderProbe::probeZeroCopyOnce()
{
    installFfmpegLogBridge();
    const auto start = std::chrono::steady_clock::now();
    scaleCuda_ = env_.filterExists && env_.filterExists("scale_cuda");
    scaleD3d11_ = env_.filterExists && env_.filterExists("scale_d3d11");
    cudaInput_ = env_.probeHwInput && env_.probeHwInput("h264_nvenc", AV_PIX_FMT_CUDA);
    d3d11Input_ = env_.probeHwInput && env_.probeHwInput("h264_nvenc", AV_PIX_FMT_D3D11);
    SPDLOG_INFO("HwEncoderProbe: zero-copy probe ({} ms): scale_cuda={} scale_d3d11={} cuda_input={} d3d11_input={}",
        elapsedMs(start), scaleCuda_, scaleD3d11_, cudaInput_, d3d11Input_);
}

const std::vector<std::string>& HwEncoderProbe::results()
{
    std::call_once(chainOnce_, [this] { probeOnce(); });
    return chain_;
}

bool HwEncoderProbe::cudaInputSupported()
{
    std::call_once(zeroCopyOnce_, [this] { probeZeroCopyOnce(); });
    return cudaInput_;
}

bool HwEncoderProbe::scaleCudaAvailable()
{
    std::call_once(zeroCopyOnce_, [this] { probeZeroCopyOnce(); });
    return scaleCuda_;
}

bool HwEncoderProbe::d3d11InputSupported()
{
    std::call_once(zeroCopyOnce_, [this] { probeZeroCopyOnce(); });
    return d3d11Input_;
}

bool HwEncoderProbe::scaleD3d11Available()
{
    std::call_once(zeroCopyOnce_, [this] { probeZeroCopyOnce(); });
    return scaleD3d11_;
}

} // namespace kx
