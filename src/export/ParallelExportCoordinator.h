#pragma once

// Chooses between the single-threaded export pipeline and a parallel export: when parallel export
// is switched on (KX_EXPORT_PARALLEL) and the export is long enough, the frame range is split into
// up to four contiguous chunks rendered by render-only pipelines on worker threads, whose frames one
// encode sink takes in timeline order on the calling thread. The caller's thread must not be the
// GUI thread (the workers' offscreen surfaces are made there through blocking queued calls).

#include "export/ExportConfig.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace kx {

class ParallelExportCoordinator {
public:
    using Progress = std::function<bool(int currentFrame, int totalFrames, double elapsedSeconds)>;

    // 0 or a negative export result code. Progress gets (frames encoded, total frames, seconds);
    // false cancels (-100).
    static int run(const ExportConfig& config, const Progress& progress);
};

namespace detail {

// True only when KX_EXPORT_PARALLEL, lower-cased, is exactly "1", "true", "on" or "yes".
bool parallelExportEnabled();
bool parallelExportSwitchValue(const char* value);

// The plan of a run: worker count (one per full 60 frames, at most half the hardware threads and
// at most 4; hardware threads below 2 count as 1), the chunk length and each worker's half-open
// frame range.
struct ParallelExportPlan {
    int workers = 1;
    int chunk = 0;
    std::vector<std::pair<int, int>> ranges;
};
ParallelExportPlan planParallelExport(int totalFrames, unsigned hardwareThreads);
// Frames each queue may hold: a 1500 MiB budget shared by all workers, within [3, max(3, chunk)].
int parallelExportQueueDepth(int width, int height, int workers, int chunk);

} // namespace detail

} // namespace kx
