#pragma once

// Bookkeeping of the render cache: two-second chunks of the timeline, which are being built and
// which are ready with their MP4 file, per cache page. Marking everything dirty advances the page;
// entries of an older page count as absent and chunks finished for one are refused. Owns no thread
// and renders nothing; build requests go out through a callback run on the caller's thread with
// no lock held. `lookup` may run on the preview's render thread, everything else on the GUI thread.

#include "core/cache/IRenderCacheManager.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace kx {

// What `lookupChunk` finds at a time.
struct RenderCacheLookup {
    std::uint8_t state = 0; // 0 absent (or stale), 1 building, 2 ready
    std::int64_t chunk = 0;
    std::uint64_t page = 0; // the current page
    std::int64_t localUs = 0; // time within the chunk, at least 0
    std::string streamPath; // only when ready
};

class RenderCacheManager final : public IRenderCacheManager {
public:
    static constexpr std::uint8_t kAbsent = 0;
    static constexpr std::uint8_t kBuilding = 1;
    static constexpr std::uint8_t kReady = 2;

    explicit RenderCacheManager(bool enabled);

    // Chunk index of a time: t / 2 s for t > 0, else 0.
    static std::int64_t chunkOf(std::int64_t timeUs);

    RenderCacheLookup lookupChunk(std::int64_t timeUs) const;
    // Marks the chunk building and asks for it unless it is building or ready at the current page
    // (or the manager is disabled). Returns the chunk index.
    std::int64_t requestChunk(std::int64_t timeUs);
    // Stores a finished chunk; false (and the path dropped) when its page is no longer current.
    bool acceptChunk(std::int64_t chunk, std::uint64_t page, std::string streamPath);
    // Empties the table and sets the page back to 1.
    void reset();
    std::uint64_t page() const;
    bool enabled() const { return m_enabled; }

    // IRenderCacheManager. A page of 0 in `lookup` and `requestBuild` stands for the current page.
    std::optional<std::string> lookup(std::int64_t timeUs, std::uint64_t pageId) const override;
    void markAllDirty() override;
    void requestBuild(std::int64_t cursorUs, std::uint64_t pageId) override;
    void notifyChunkReady(std::int64_t chunk, std::uint64_t pageId, const std::string& path) override;
    void setBuildRequestFn(BuildRequestFn fn) override;

private:
    struct Entry {
        std::uint8_t state = kAbsent;
        std::uint64_t page = 0;
        std::string streamPath;
    };
    std::uint8_t currentStateLocked(std::int64_t chunk) const;

    mutable std::mutex m_mutex;
    std::unordered_map<std::int64_t, Entry> m_entries;
    std::uint64_t m_page = 1;
    BuildRequestFn m_buildFn; // GUI thread only
    const bool m_enabled;
};

} // namespace kx
