#pragma once

// Uploads tightly packed NV12 pictures from system memory into hardware frames through a
// libavfilter graph "buffer" (in) -> upload filter -> "buffersink" (out): the zero-copy path that
// hands CUDA frames straight to NVENC. Built once per export for a fixed size; fed one picture per
// frame. Not thread-safe: one owner thread.

#include <cstdint>
#include <string>

struct AVBufferRef;
struct AVFilterContext;
struct AVFilterGraph;
struct AVFrame;

namespace kx {

class CudaUploadGraph {
public:
    // `uploadFilter` is the graph's upload step: "hwupload_cuda" for the export; tests build the
    // same graph with "hwupload" on another device type.
    explicit CudaUploadGraph(std::string uploadFilter = "hwupload_cuda");
    ~CudaUploadGraph();
    CudaUploadGraph(const CudaUploadGraph&) = delete;
    CudaUploadGraph& operator=(const CudaUploadGraph&) = delete;

    // 0, or a negative FFmpeg-style code (-22 for bad arguments or odd sizes). `device` stays the
    // caller's; the graph takes references of its own. Every failure leaves the graph empty.
    int init(int width, int height, int fps, AVBufferRef* device);
    // Uploads one picture (width x height x 3 / 2 bytes); on 0 `*out` is the graph's frame, valid
    // until the next convert, reset or destruction. The caller's bytes may be reused on return.
    int convert(const std::uint8_t* nv12, int width, int height, std::int64_t pts, AVFrame** out);
    void reset();

    // The sink's hardware frames context (borrowed), null unless built.
    AVBufferRef* hwFramesContext() const { return m_hwFramesContext; }
    bool isBuilt() const { return m_graph != nullptr; }
    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    std::string m_uploadFilter;
    AVFilterGraph* m_graph = nullptr;
    AVFilterContext* m_source = nullptr;
    AVFilterContext* m_sink = nullptr;
    AVBufferRef* m_hwFramesContext = nullptr;
    AVFrame* m_outFrame = nullptr;
    int m_width = 0;
    int m_height = 0;
};

} // namespace kx
