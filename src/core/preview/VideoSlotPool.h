#pragma once

#include "core/media/VideoFrameYuv420.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kx {

class IMediaSourceCache;

// The last frame shown per video layer (slot 0 main track, 1 and up overlay layers), with the
// source path and time it shows. No locking of its own: its owner uses it from one thread.
// Indices at or beyond the size never touch memory (reads answer false or empty, writes do nothing).
class VideoSlotPool {
public:
    // Grows to at least n slots; never shrinks.
    void ensure(std::uint64_t n);
    void clear();
    // Paths and times forgotten; frames stay until overwritten.
    void invalidateAll();
    void invalidateAllTimes();
    void invalidate(std::uint64_t i);
    // Records what frame i (just copied in by the caller) shows; only when it holds a frame.
    void markFilled(std::uint64_t i, const std::string& path, std::int64_t timeUs);

    const std::string& pathAt(std::uint64_t i) const;
    std::optional<std::int64_t> ptsAt(std::uint64_t i) const;
    bool isFilled(std::uint64_t i) const;
    bool holdsPath(std::uint64_t i, const std::string& path) const;

    // Makes slot i show `path` at `timeUs`, reusing its frame when it shows that path within
    // `toleranceUs`; otherwise decodes through the cache. False when nothing could be shown.
    bool fill(std::uint64_t i, IMediaSourceCache* cache, const std::string& path, std::int64_t timeUs,
        std::int64_t toleranceUs);

    std::uint64_t size() const { return frames_.size(); }
    VideoFrameYuv420& frameAt(std::uint64_t i) { return frames_.at(i); }
    const VideoFrameYuv420& frameAt(std::uint64_t i) const { return frames_.at(i); }

    bool useReaderInstances() const { return useReaderInstances_; }
    void setUseReaderInstances(bool on) { useReaderInstances_ = on; }

private:
    bool holdsFrame(std::uint64_t i) const;

    std::vector<VideoFrameYuv420> frames_;
    std::vector<std::string> paths_;
    std::vector<std::int64_t> ptsUs_;
    bool useReaderInstances_ = false;
};

} // namespace kx
