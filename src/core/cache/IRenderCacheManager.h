#pragma once

// The render cache of pre-rendered preview chunks, as the editing session drives it: chunk
// lookups, dirty marks, build requests and finished-chunk notifications. The manager and its
// worker exist only in builds with the render cache; the session holds none otherwise.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kx {

enum class RenderCacheAction : std::int32_t { Idle = 0, Build = 1, Pause = 2, InvalidateAndPause = 3 };

// "Idle", "Build", "Pause", "InvalidateAndPause"; "Unknown" for any other value.
const char* renderCacheActionName(RenderCacheAction action);

// The policy of one tick: InvalidateAndPause when editing has just begun, Pause while editing or
// playing, Build when the frame is heavy and the timeline was idle for 2 s, else Idle.
RenderCacheAction decideRenderCacheAction(bool heavy, std::int64_t idleMs, bool playing, bool editing, bool wasEditing);

class IRenderCacheManager {
public:
    // Chunks are 2 s of timeline: [chunk * 2 s, chunk * 2 s + 2 s).
    static constexpr std::int64_t kChunkUs = 2000000;
    using BuildRequestFn
        = std::function<void(std::int64_t chunk, std::int64_t startUs, std::int64_t endUs, std::uint64_t pageId)>;

    virtual ~IRenderCacheManager() = default;
    // The ready chunk file (UTF-8) covering `timeUs` on the page, if any.
    virtual std::optional<std::string> lookup(std::int64_t timeUs, std::uint64_t pageId) const = 0;
    virtual void markAllDirty() = 0;
    // Asks for the chunk around `cursorUs` unless it is building or ready.
    virtual void requestBuild(std::int64_t cursorUs, std::uint64_t pageId) = 0;
    virtual void notifyChunkReady(std::int64_t chunk, std::uint64_t pageId, const std::string& path) = 0;
    virtual void setBuildRequestFn(BuildRequestFn fn) = 0;
};

} // namespace kx
