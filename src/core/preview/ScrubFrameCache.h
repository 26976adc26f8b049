#pragma once

#include "core/media/VideoFrameYuv420.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace kx {

// Frames decoded while the user scrubs the main track (including the intermediate frames of
// progressive reads), by file and frame time, within a byte budget. When the budget is exceeded,
// the least recently used file gives up whichever of its earliest and latest frame lies farther
// from the time last wanted of it. All operations lock the cache's own mutex.
class ScrubFrameCache {
public:
    using FramePtr = std::shared_ptr<const VideoFrameYuv420>;

    struct Hit {
        FramePtr frame;
        std::int64_t ptsUs = 0;
    };

    explicit ScrubFrameCache(std::uint64_t budgetBytes = 268435456);

    void insert(const std::string& path, FramePtr frame);
    // The frame with the greatest time not above wantUs, when it is within toleranceUs.
    std::optional<Hit> lookup(const std::string& path, std::int64_t wantUs, std::int64_t toleranceUs);
    void erasePath(const std::string& path);
    void clear();
    std::uint64_t bytes() const;
    std::uint64_t budgetBytes() const { return budgetBytes_; }
    std::size_t frameCount(const std::string& path) const;

    // Bytes counted for one frame: its Y, U and V planes (alpha is not counted).
    static std::uint64_t frameBytes(const VideoFrameYuv420& frame);

private:
    struct PathEntry {
        std::int64_t lastWantUs = 0;
        bool touched = false;
        std::uint64_t lastUse = 0;
        std::map<std::int64_t, FramePtr> frames;
    };

    void evictLocked();

    mutable std::mutex mutex_;
    std::map<std::string, PathEntry> paths_;
    const std::uint64_t budgetBytes_;
    std::uint64_t bytes_ = 0;
    std::uint64_t useCounter_ = 0;
};

} // namespace kx
