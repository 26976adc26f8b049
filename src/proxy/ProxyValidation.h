#pragma once
// Checks that a finished proxy really covers its source: a proxy cut short by a crash, a full
// disk or a broken encoder must not replace the original in the preview.
#include <cstdint>
#include <string>

namespace kx::proxy {

struct VideoStreamProbe {
    bool ok = false; // a duration or a frame count was found
    std::int64_t durationUs = 0;
    std::int64_t frames = 0;
};

// Duration and frame count of the file's best video stream (estimated from the frame rate when
// the container stores no count). Not ok when the file cannot be opened or has no video.
VideoStreamProbe probeVideoStream(const std::string& path);

// The shortest acceptable proxy duration for a source duration.
std::int64_t minimumProxyDurationUs(std::int64_t sourceDurationUs);

// Decision on two probes: the proxy must be readable, no shorter than the source minus a
// tolerance (200 ms below 2 s, else a tenth, at least 500 ms) and hold at least 90 % of the
// source's frames when both counts are known.
bool proxyProbesLookComplete(
    const std::string& proxyPath, const VideoStreamProbe& source, const VideoStreamProbe& proxy);

bool proxyVideoLooksComplete(const std::string& sourcePath, const std::string& proxyPath);

} // namespace kx::proxy
