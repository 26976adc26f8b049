// The check of a cut-out slice's matte after its source range changed.
#include "session/EditorSession.h"

#include "core/cutout/CutoutMatteCache.h"
#include "project/model/VideoSlice.h"
#include "session/PlaybackController.h"

#include <spdlog/spdlog.h>

#include <filesystem>
#include <system_error>

namespace kx {
namespace {

// True when a matte file in `dir` covers the source window [beginUs, endUs).
bool matteCovers(const std::string& dir, std::int64_t beginUs, std::int64_t endUs)
{
    if (dir.empty())
        return false;
    std::error_code ec;
    const std::filesystem::path root(std::u8string(dir.begin(), dir.end()));
    std::filesystem::directory_iterator it(root, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::filesystem::path& file = it->path();
        if (file.extension() != ".mp4")
            continue;
        std::int64_t start = 0;
        std::int64_t end = 0;
        if (CutoutMatteCache::parseMatteWindow(file, &start, &end) && start <= beginUs && end >= endUs)
            return true;
    }
    return false;
}

} // namespace

bool EditorSession::ensureCutoutMatteForSlice(const QString& uuidQ)
{
    if (!hasProject())
        return true;
    const VideoSlice* slice = findSlice(uuidQ.toStdString());
    if (!slice || !slice->hasCutout())
        return true;
    const std::int64_t begin = slice->beginUs;
    const std::int64_t end = slice->endUs > slice->beginUs ? slice->endUs : slice->mediaInfo.durationUs;
    const CutoutState& cutout = *slice->videoCutoutInfo;
    if (matteCovers(cutout.masksDirectory, begin, end) || matteCovers(cutout.fallbackMasksDirectory, begin, end)) {
        // The preview picks the matte up at the playhead.
        if (PlaybackController* pb = playbackController())
            pb->registerCutoutMatteWakeupFor(uuidQ, playheadUs() / 1000);
        return true;
    }
    spdlog::info("ensureCutoutMatteForSlice: no finished matte covers slice {} source [{}, {}); the cutout needs a "
                 "new matte job, which this build does not run",
        slice->uuid, begin, end);
    return false;
}

} // namespace kx
