#include "core/cache/MediaSourceCacheImpl.h"
#include "utils/Paths.h"

#include <spdlog/spdlog.h>

#include <thread>

namespace kx {

void MediaSourceCache::Impl::applyScrubDecodePolicy(Entry& entry, const std::string& path)
{
    std::lock_guard lock(entry.scrubMutex);
    if (entry.scrubPolicyEvaluated)
        return;
    entry.scrubPolicyEvaluated = true;
    if (scrubSoftwareSwitchDisabledByEnv() || !entry.reader)
        return;
    const MediaSourceReader::Info info = entry.reader->info();
    const std::string mode = entry.reader->decodeModeName();
    const ScrubSourceTraits traits { mode, info.codecName, info.bitDepth, info.height,
        std::thread::hardware_concurrency() };
    if (!scrubSoftwareEligible(traits))
        return;
    if (!reopenScrubReader(entry, path, true))
        return;
    entry.scrubSoftware = true;
    SPDLOG_INFO("MediaSourceCache: scrub channel for '{}' switched {} -> sw ({}x{} {}; hw read-back dominates at "
                "this size)",
        stripBaseDirPrefix(path), mode, info.width, info.height, info.codecName);
}

bool MediaSourceCache::Impl::reopenScrubReader(Entry& entry, const std::string& path, bool software)
{
    std::unique_lock swapLock(entry.scrubSwapLock);
    MediaSourceReader& reader = *entry.reader;
    reader.close();
    reader.setForceSoftwareDecode(software);
    const int rc = reader.open(path);
    if (rc == 0 && reader.info().hasVideo)
        return true;
    SPDLOG_WARN("MediaSourceCache: reopening scrub reader of '{}' in {} mode failed; restoring previous mode",
        stripBaseDirPrefix(path), software ? "software" : "hardware");
    reader.close();
    reader.setForceSoftwareDecode(!software);
    (void)reader.open(path);
    return false;
}

void MediaSourceCache::Impl::noteScrubReadLatency(Entry& entry, const std::string& path, double latencyMs)
{
    std::lock_guard lock(entry.scrubMutex);
    if (!entry.scrubSoftware)
        return;
    if (!entry.scrubLatency.addSample(latencyMs))
        return;
    entry.scrubSoftware = false;
    (void)reopenScrubReader(entry, path, false);
    SPDLOG_INFO("MediaSourceCache: scrub channel for '{}' demoted back to hardware (sw latency ewma {:.0f} ms)",
        stripBaseDirPrefix(path), entry.scrubLatency.averageMs());
}

} // namespace kx
