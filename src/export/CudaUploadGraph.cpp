// NV12 -> hardware frame upload graph of the zero-copy export path.

#include "export/CudaUploadGraph.h"

#include <spdlog/spdlog.h>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/buffer.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libavutil/pixfmt.h>
}

namespace kx {

namespace {

void releaseNothing(void*, std::uint8_t*)
{
}

std::string errorText(int code)
{
    char buf[128] = {};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

} // namespace

CudaUploadGraph::CudaUploadGraph(std::string uploadFilter)
    : m_uploadFilter(std::move(uploadFilter))
{
}

CudaUploadGraph::~CudaUploadGraph()
{
    reset();
}

void CudaUploadGraph::reset()
{
    av_frame_free(&m_outFrame);
    avfilter_graph_free(&m_graph);
    m_source = nullptr;
    m_sink = nullptr;
    m_hwFramesContext = nullptr;
    m_width = 0;
    m_height = 0;
}

int CudaUploadGraph::init(int width, int height, int fps, AVBufferRef* device)
{
    if (m_graph)
        reset();
    if (width <= 0 || height <= 0 || !device)
        return AVERROR(EINVAL);
    if (width % 2 != 0 || height % 2 != 0) {
        spdlog::error("CudaUploadGraph: NV12 input requires even {}x{} dims", width, height);
        return AVERROR(EINVAL);
    }
    m_width = width;
    m_height = height;
    m_graph = avfilter_graph_alloc();
    if (!m_graph) {
        reset();
        return AVERROR(ENOMEM);
    }
    const AVFilter* bufferFilter = avfilter_get_by_name("buffer");
    if (!bufferFilter) {
        spdlog::error("CudaUploadGraph: 'buffer' filter not found");
        reset();
        return AVERROR_FILTER_NOT_FOUND;
    }
    m_source = avfilter_graph_alloc_filter(m_graph, bufferFilter, "in");
    AVBufferSrcParameters* params = m_source ? av_buffersrc_parameters_alloc() : nullptr;
    if (!m_source || !params) {
        reset();
        return AVERROR(ENOMEM);
    }
    params->format = AV_PIX_FMT_NV12;
    params->time_base = AVRational { 1, fps < 1 ? 30 : fps };
    params->width = width;
    params->height = height;
    params->sample_aspect_ratio = AVRational { 1, 1 };
    int r = av_buffersrc_parameters_set(m_source, params);
    av_free(params);
    if (r < 0) {
        spdlog::error("CudaUploadGraph: buffersrc_parameters_set failed: {}", r);
        reset();
        return r;
    }
    r = avfilter_init_dict(m_source, nullptr);
    if (r < 0) {
        spdlog::error("CudaUploadGraph: buffer init_dict failed: {}", r);
        reset();
        return r;
    }
    r = avfilter_graph_create_filter(&m_sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, m_graph);
    if (r < 0) {
        spdlog::error("CudaUploadGraph: buffersink create failed: {}", r);
        reset();
        return r;
    }
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    char* inName = av_strdup("in");
    char* outName = av_strdup("out");
    if (!outputs || !inputs || !inName || !outName) {
        av_free(inName);
        av_free(outName);
        avfilter_inout_free(&outputs);
        avfilter_inout_free(&inputs);
        reset();
        return AVERROR(ENOMEM);
    }
    outputs->name = inName;
    outputs->filter_ctx = m_source;
    outputs->pad_idx = 0;
    outputs->next = nullptr;
    inputs->name = outName;
    inputs->filter_ctx = m_sink;
    inputs->pad_idx = 0;
    inputs->next = nullptr;
    r = avfilter_graph_parse_ptr(m_graph, m_uploadFilter.c_str(), &inputs, &outputs, nullptr);
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    if (r < 0) {
        spdlog::error("CudaUploadGraph: graph_parse_ptr('{}') failed: {} ({})", m_uploadFilter, r, errorText(r));
        reset();
        return r;
    }
    for (unsigned i = 0; i < m_graph->nb_filters; ++i) {
        AVFilterContext* f = m_graph->filters[i];
        if (f->hw_device_ctx)
            continue;
        f->hw_device_ctx = av_buffer_ref(device);
        if (!f->hw_device_ctx) {
            reset();
            return AVERROR(ENOMEM);
        }
    }
    r = avfilter_graph_config(m_graph, nullptr);
    if (r < 0) {
        spdlog::error("CudaUploadGraph: graph_config failed: {} ({})", r, errorText(r));
        reset();
        return r;
    }
    m_hwFramesContext = av_buffersink_get_hw_frames_ctx(m_sink);
    if (!m_hwFramesContext) {
        spdlog::error("CudaUploadGraph: buffersink produced no hw_frames_ctx -- cannot wire NVENC zero-copy");
        reset();
        return AVERROR_BUG;
    }
    m_outFrame = av_frame_alloc();
    if (!m_outFrame) {
        reset();
        return AVERROR(ENOMEM);
    }
    return 0;
}

int CudaUploadGraph::convert(const std::uint8_t* nv12, int width, int height, std::int64_t pts, AVFrame** out)
{
    if (!m_graph || !m_source || !m_sink || !nv12 || !out || width != m_width || height != m_height)
        return AVERROR(EINVAL);
    AVFrame* frame = av_frame_alloc();
    if (!frame)
        return AVERROR(ENOMEM);
    frame->format = AV_PIX_FMT_NV12;
    frame->width = width;
    frame->height = height;
    frame->linesize[0] = width;
    frame->linesize[1] = width;
    frame->pts = pts;
    const std::size_t bytes = static_cast<std::size_t>(width) * height * 3 / 2;
    frame->buf[0]
        = av_buffer_create(const_cast<std::uint8_t*>(nv12), bytes, &releaseNothing, nullptr, AV_BUFFER_FLAG_READONLY);
    if (!frame->buf[0]) {
        av_frame_free(&frame);
        return AVERROR(ENOMEM);
    }
    frame->data[0] = const_cast<std::uint8_t*>(nv12);
    frame->data[1] = const_cast<std::uint8_t*>(nv12) + static_cast<std::size_t>(width) * height;
    int r = av_buffersrc_add_frame_flags(m_source, frame, 0);
    av_frame_free(&frame);
    if (r < 0) {
        spdlog::error("CudaUploadGraph: buffersrc_add_frame failed: {}", r);
        return r;
    }
    av_frame_unref(m_outFrame);
    r = av_buffersink_get_frame(m_sink, m_outFrame);
    if (r < 0) {
        spdlog::error("CudaUploadGraph: buffersink_get_frame failed: {}", r);
        return r;
    }
    *out = m_outFrame;
    return 0;
}

} // namespace kx
