// Validation, load probes, time mapping and small helpers of the export.

#include "export/ExportInternal.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <unordered_map>

namespace kx::detail {

namespace {

// Instants at which occupancy can change: start and end - 1 of every segment `take` accepts.
template <class Pred> std::set<std::int64_t> eventInstants(const std::vector<ExportSegment>& segments, Pred take)
{
    std::set<std::int64_t> instants;
    for (const ExportSegment& s : segments) {
        if (!take(s) || s.timelineStartUs >= s.timelineEndUs)
            continue;
        instants.insert(s.timelineStartUs);
        instants.insert(s.timelineEndUs - 1);
    }
    return instants;
}

bool isVideo(const ExportSegment& s)
{
    return s.kind == segment_kind::Video;
}

CompositionLayer timingLayer(const ExportSegment& s)
{
    CompositionLayer layer;
    layer.startUs = s.timelineStartUs;
    layer.endUs = s.timelineEndUs;
    layer.sourceInUs = s.sourceStartUs;
    layer.sourceOutUs = s.sourceEndUs;
    layer.mSpeed = s.speed;
    layer.isReverse = s.reversed;
    layer.speedPoints = s.speedPoints;
    layer.loopLengthUs = s.loopLengthUs;
    return layer;
}

// Reads "Key:   <n> kB" lines of a /proc file into bytes.
std::map<std::string, std::int64_t> readProcKb(const char* path)
{
    std::map<std::string, std::int64_t> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::istringstream rest(line.substr(colon + 1));
        std::int64_t kb = 0;
        if (rest >> kb)
            out[line.substr(0, colon)] = kb * 1024;
    }
    return out;
}

std::int64_t valueOr0(const std::map<std::string, std::int64_t>& m, const char* key)
{
    const auto it = m.find(key);
    return it == m.end() ? 0 : it->second;
}

// One rejection line at error level, carrying the validator's name as its source function.
template <class... Args> void rejectLog(spdlog::format_string_t<Args...> fmt, Args&&... args)
{
    spdlog::log(spdlog::source_loc { __FILE__, __LINE__, "kx::detail::validateExportConfig" }, spdlog::level::err, fmt,
        std::forward<Args>(args)...);
}

} // namespace

bool validateExportConfig(const ExportConfig& c, const DimLookup& dimLookup)
{
    if (c.outputPath.empty()) {
        rejectLog("ExportPipeline: empty outputPath");
        return false;
    }
    if (c.width < 1 || c.height < 1) {
        rejectLog("ExportPipeline: bad canvas size {}x{}", c.width, c.height);
        return false;
    }
    if (c.width % 2 != 0 || c.height % 2 != 0) {
        rejectLog("ExportPipeline: canvas must be even, got {}x{}", c.width, c.height);
        return false;
    }
    if (c.fps <= 0) {
        rejectLog("ExportPipeline: bad fps {}", c.fps);
        return false;
    }
    if (c.shaderDir.empty()) {
        rejectLog("ExportPipeline: empty shaderDir");
        return false;
    }
    if (c.segments.empty()) {
        rejectLog("ExportPipeline: empty segments");
        return false;
    }
    for (std::size_t i = 0; i < c.segments.size(); ++i) {
        const ExportSegment& s = c.segments[i];
        if (s.kind != segment_kind::Text && s.sourcePath.empty()) {
            rejectLog("ExportPipeline: segments[{}] empty sourcePath", i);
            return false;
        }
        if (s.timelineStartUs >= s.timelineEndUs) {
            rejectLog(
                "ExportPipeline: segments[{}] bad timeline range [{}us, {}us)", i, s.timelineStartUs, s.timelineEndUs);
            return false;
        }
        if ((s.kind == segment_kind::Video || s.kind == segment_kind::Audio) && s.sourceEndUs > 0
            && s.sourceStartUs >= s.sourceEndUs) {
            rejectLog("ExportPipeline: segments[{}] bad source range [{}us, {}us)", i, s.sourceStartUs, s.sourceEndUs);
            return false;
        }
    }
    const auto [layers, layerT] = peakConcurrentVideoLayers(c);
    if (layers > kLayerSoftCap)
        spdlog::warn("ExportPipeline: timeline peaks at {} concurrent video layers at t={}us (soft cap = {}); export "
                     "will proceed but per-frame pull / composite cost may stall the encoder and the unified "
                     "media-cache LRU may thrash",
            layers, layerT, kLayerSoftCap);
    const auto [pixels, pixelT] = maxConcurrentVideoPixels(c, dimLookup, c.width, c.height);
    if (pixels > kPixelSoftCap)
        spdlog::warn("ExportPipeline: timeline peaks at {} total source pixels at t={}us (soft cap = {}); export "
                     "will proceed but per-frame decode + composite cost may stall the encoder",
            pixels, pixelT, kPixelSoftCap);
    return true;
}

std::pair<int, std::int64_t> peakConcurrentVideoLayers(const ExportConfig& config)
{
    std::pair<int, std::int64_t> best { 0, 0 };
    for (const std::int64_t t : eventInstants(config.segments, isVideo)) {
        int count = 0;
        for (const ExportSegment& s : config.segments)
            count += (isVideo(s) && s.containsTime(t)) ? 1 : 0;
        if (count > best.first)
            best = { count, t };
    }
    return best;
}

std::pair<std::int64_t, std::int64_t> maxConcurrentVideoPixels(
    const ExportConfig& config, const DimLookup& dimLookup, int canvasWidth, int canvasHeight)
{
    const std::int64_t canvasPixels
        = canvasWidth > 0 && canvasHeight > 0 ? std::int64_t { canvasWidth } * canvasHeight : 0;
    std::unordered_map<std::string, std::int64_t> pixelsOf;
    const auto pixelsFor = [&](const std::string& path) {
        const auto it = pixelsOf.find(path);
        if (it != pixelsOf.end())
            return it->second;
        std::int64_t px = canvasPixels;
        if (dimLookup) {
            const auto [w, h] = dimLookup(path);
            if (w > 0 && h > 0) {
                px = std::int64_t { w } * h;
            } else {
                spdlog::trace("ExportPipeline: dimLookup({}) returned ({}x{}); falling back to canvas dims for "
                              "pixel-load probe",
                    path, w, h);
            }
        }
        pixelsOf.emplace(path, px);
        return px;
    };
    std::pair<std::int64_t, std::int64_t> best { 0, 0 };
    for (const std::int64_t t : eventInstants(config.segments, isVideo)) {
        std::int64_t sum = 0;
        for (const ExportSegment& s : config.segments)
            if (isVideo(s) && s.containsTime(t))
                sum += pixelsFor(s.sourcePath);
        if (sum > best.first)
            best = { sum, t };
    }
    return best;
}

int mediaReaderSoftLimit(const ExportConfig& config)
{
    int peak = 0;
    for (const std::int64_t t : eventInstants(config.segments, [](const ExportSegment&) { return true; })) {
        int videos = 0;
        std::set<std::string> sources;
        std::set<std::string> mattes;
        for (const ExportSegment& s : config.segments) {
            if (!s.containsTime(t))
                continue;
            if (s.kind == segment_kind::Video) {
                ++videos;
                sources.insert(s.sourcePath);
                if (!s.cutoutMattePath.empty())
                    mattes.insert(s.cutoutMattePath);
            } else if (s.kind == segment_kind::Audio) {
                sources.insert(s.sourcePath);
            }
        }
        peak = std::max(peak, videos + static_cast<int>(sources.size() + mattes.size()));
    }
    return std::clamp(peak + 2, 4, 24);
}

std::int64_t availableCommitBytes()
{
    const auto info = readProcKb("/proc/meminfo");
    if (info.find("CommitLimit") == info.end() || info.find("Committed_AS") == info.end())
        return -1;
    return std::max<std::int64_t>(0, valueOr0(info, "CommitLimit") - valueOr0(info, "Committed_AS"));
}

std::string describeMemoryUsage()
{
    const auto status = readProcKb("/proc/self/status");
    const auto info = readProcKb("/proc/meminfo");
    const std::int64_t commit = availableCommitBytes();
    const auto mb = [](std::int64_t bytes) { return std::to_string(bytes >> 20); };
    return "private=" + mb(valueOr0(status, "RssAnon")) + "MB workingSet=" + mb(valueOr0(status, "VmRSS"))
        + "MB sysAvailPhys=" + mb(valueOr0(info, "MemAvailable")) + "/" + mb(valueOr0(info, "MemTotal"))
        + "MB sysAvailCommit=" + mb(std::max<std::int64_t>(0, commit)) + "MB";
}

std::string segmentLabel(const ExportSegment& segment, int index)
{
    return segment.uuid.empty() ? "segment#" + std::to_string(index) : segment.uuid;
}

std::vector<int> activeSegmentsAt(const ExportConfig& config, std::int64_t t)
{
    std::vector<int> out;
    for (std::size_t i = 0; i < config.segments.size(); ++i)
        if (config.segments[i].containsTime(t))
            out.push_back(static_cast<int>(i));
    std::sort(out.begin(), out.end(), [&](int a, int b) {
        const ExportSegment& sa = config.segments[static_cast<std::size_t>(a)];
        const ExportSegment& sb = config.segments[static_cast<std::size_t>(b)];
        if (sa.zOrder != sb.zOrder)
            return sa.zOrder < sb.zOrder;
        if (sa.fitsCanvas != sb.fitsCanvas)
            return sa.fitsCanvas;
        return a < b;
    });
    return out;
}

std::vector<std::pair<std::string, std::string>> activeAudioInputs(
    const std::vector<ExportSegment>& segments, const std::vector<int>& a, const std::vector<int>& b)
{
    std::vector<std::pair<std::string, std::string>> out;
    const auto add = [&](int i) {
        const ExportSegment& s = segments[static_cast<std::size_t>(i)];
        out.emplace_back(segmentLabel(s, i), s.voiceChangeAudioPath.empty() ? s.sourcePath : s.voiceChangeAudioPath);
    };
    for (const int i : a)
        if (i >= 0 && static_cast<std::size_t>(i) < segments.size()
            && segments[static_cast<std::size_t>(i)].audioEnabled)
            add(i);
    for (const int i : b)
        if (i >= 0 && static_cast<std::size_t>(i) < segments.size()
            && segments[static_cast<std::size_t>(i)].kind == segment_kind::Audio)
            add(i);
    return out;
}

std::int64_t sourceTimeAt(const ExportSegment& segment, std::int64_t t)
{
    return timingLayer(segment).sourceTimeUs(t);
}

int sourceSampleCount(const ExportSegment& segment, std::int64_t t, int n)
{
    const double s = timingLayer(segment).speedFactorAt(t);
    return std::max(1, static_cast<int>(n * s + 0.5));
}

std::int64_t decodeTimeAt(const ExportSegment& segment, std::int64_t t, std::int64_t matteStartUs)
{
    CompositionLayer layer = timingLayer(segment);
    layer.uuid = segment.uuid;
    layer.cutoutEnabled = segment.cutoutEnabled;
    layer.bakedReverseGrid = segment.bakedReverseGrid;
    const std::int64_t m = layer.firstSourceTimeUs(matteStartUs);
    if (m >= segment.sourceStartUs)
        t = std::max(t, segment.timelineStartUs);
    if (segment.timelineStartUs < segment.timelineEndUs)
        t = std::min(t, segment.timelineEndUs - 1);
    std::int64_t e = layer.clampedSourceTimeUs(t, matteStartUs);
    if (segment.sourceStartUs < segment.sourceEndUs)
        e = std::min(e, segment.sourceEndUs - 1);
    return e;
}

TransitionPartner transitionPartnerAt(const TransitionSpan& span, std::int64_t t)
{
    TransitionPartner p;
    if (span.placement != transition_placement::Between || t < span.startUs || t >= span.endUs)
        return p;
    const std::int64_t midpoint = (span.startUs + span.endUs) / 2;
    p.active = true;
    p.afterMidpoint = t >= midpoint;
    p.partnerIsOutgoing = p.afterMidpoint;
    p.partnerId = p.afterMidpoint ? span.outgoingUuid : span.incomingUuid;
    if (p.partnerId.empty())
        p.active = false;
    return p;
}

int encoderErrorToResult(int err)
{
    return err == -12 ? export_result::kOutOfMemory : export_result::kEncoderFail;
}

std::vector<std::string> preferCodec(std::vector<std::string> list, const std::string& name)
{
    std::stable_partition(list.begin(), list.end(), [&](const std::string& s) { return s == name; });
    return list;
}

ExportChromaKey chromaKeyOf(const ExportSegment& segment)
{
    return segment.chroma;
}

FilterUniforms filterUniformsOf(const ExportSegment& segment)
{
    FilterUniforms u;
    u.enabled = segment.filterEnabled;
    u.filterId = segment.filterId;
    u.intensity = segment.filterIntensity;
    std::copy(segment.adjustments.begin(), segment.adjustments.end(), u.values.begin());
    std::copy(segment.colourBands.begin(), segment.colourBands.end(),
        u.values.begin() + static_cast<std::ptrdiff_t>(segment.adjustments.size()));
    u.lutPath = segment.lutPath;
    return u;
}

std::string formatPhaseTime(int frames, std::int64_t totalNs)
{
    if (frames <= 0)
        return "n/a";
    const double ms = static_cast<double>(totalNs) / 1000000.0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1fms (%.2fms/frame)", ms, ms / frames);
    return buf;
}

const char* segmentKindName(int kind)
{
    switch (kind) {
    case segment_kind::Video:
        return "Video";
    case segment_kind::Photo:
        return "Photo";
    case segment_kind::Audio:
        return "Audio";
    case segment_kind::Text:
        return "Text";
    default:
        return "?";
    }
}

bool envSwitchIsOff(const char* value)
{
    if (!value)
        return false;
    std::string v(value);
    std::transform(v.begin(), v.end(), v.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return v == "0" || v == "false" || v == "off" || v == "no";
}

} // namespace kx::detail
