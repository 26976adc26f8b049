#pragma once

// Free functions shared by the export runner, the segment builder and the export pipeline:
// validation and its load probes, segment time mapping, active segments, log text, switches.
// None keeps state between calls.

#include "export/ExportConfig.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kx::detail {

// Pixel size of a source path; a non-positive size when unknown.
using DimLookup = std::function<std::pair<int, int>(const std::string&)>;

inline constexpr int kLayerSoftCap = 4;
inline constexpr std::int64_t kPixelSoftCap = 16588800; // two 3840 x 2160 frames

// True when the configuration may be exported; otherwise one error line names the first problem.
// Warns (without failing) when the timeline peaks above the layer or pixel soft caps.
bool validateExportConfig(const ExportConfig& config, const DimLookup& dimLookup);

// (count, first instant) of the most Video segments active at once; (0, 0) without video.
std::pair<int, std::int64_t> peakConcurrentVideoLayers(const ExportConfig& config);
// (pixels, first instant) of the largest sum of source pixel counts of active Video segments.
std::pair<std::int64_t, std::int64_t> maxConcurrentVideoPixels(
    const ExportConfig& config, const DimLookup& dimLookup, int canvasWidth, int canvasHeight);
// Peak of videos + distinct sources + distinct mattes at one instant, plus 2, within [4, 24].
int mediaReaderSoftLimit(const ExportConfig& config);

// "private=PMB workingSet=WMB sysAvailPhys=A/TMB sysAvailCommit=CMB"; failed queries give zeros.
std::string describeMemoryUsage();
// Available commit of the system in bytes; -1 when unknown (the commit watch is then off).
std::int64_t availableCommitBytes();

// The segment's uuid, or "segment#<index>" when it has none.
std::string segmentLabel(const ExportSegment& segment, int index);
// Indices of the segments active at t, by ascending zOrder, canvas-fit first, then index.
std::vector<int> activeSegmentsAt(const ExportConfig& config, std::int64_t t);
// (label, path) of the sounding segments of A, then of the Audio segments of B; the path is the
// voice-changed file when there is one.
std::vector<std::pair<std::string, std::string>> activeAudioInputs(
    const std::vector<ExportSegment>& segments, const std::vector<int>& a, const std::vector<int>& b);

// Source time playing at timeline time t (speed, curve, reverse, wrap and loop included).
std::int64_t sourceTimeAt(const ExportSegment& segment, std::int64_t t);
// Source samples that cover n output samples at t: n x speed + 0.5, at least 1.
int sourceSampleCount(const ExportSegment& segment, std::int64_t t, int n);
// Source time to decode a Video segment's frame at t (clamped into the segment and the source).
std::int64_t decodeTimeAt(const ExportSegment& segment, std::int64_t t, std::int64_t matteStartUs);

struct TransitionPartner {
    bool active = false;
    bool afterMidpoint = false;
    std::string partnerId;
    bool partnerIsOutgoing = false;
};
// The clip not in effect inside a between-clips transition at t; inactive elsewhere.
TransitionPartner transitionPartnerAt(const TransitionSpan& span, std::int64_t t);

// -12 (out of memory) -> -123; anything else -> -130.
int encoderErrorToResult(int err);
// Stable partition: entries equal to `name` first.
std::vector<std::string> preferCodec(std::vector<std::string> list, const std::string& name);

ExportChromaKey chromaKeyOf(const ExportSegment& segment);

// The colour filter block the clip plate painter takes. `lutPath` views the segment's text: valid
// only while the segment lives.
struct FilterUniforms {
    bool enabled = false;
    std::int64_t filterId = 0;
    float intensity = 1.0f;
    std::array<float, 36> values {}; // 12 adjustments, then 24 colour bands
    std::string_view lutPath;
};
FilterUniforms filterUniformsOf(const ExportSegment& segment);

// "%.1fms (%.2fms/frame)" of the total, or "n/a" for no frames.
std::string formatPhaseTime(int frames, std::int64_t totalNs);
// "Video", "Photo", "Audio", "Text", or "?".
const char* segmentKindName(int kind);
// True only for "0", "false", "off", "no" in any letter case; false for null.
bool envSwitchIsOff(const char* value);

} // namespace kx::detail
