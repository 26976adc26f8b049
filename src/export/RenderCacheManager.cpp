// Render cache bookkeeping: chunk states per page, build requests, finished chunks.

#include "export/RenderCacheManager.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace kx {

RenderCacheManager::RenderCacheManager(bool enabled)
    : m_enabled(enabled)
{
}

std::int64_t RenderCacheManager::chunkOf(std::int64_t timeUs)
{
    return timeUs > 0 ? timeUs / kChunkUs : 0;
}

std::uint8_t RenderCacheManager::currentStateLocked(std::int64_t chunk) const
{
    const auto it = m_entries.find(chunk);
    return it != m_entries.end() && it->second.page == m_page ? it->second.state : kAbsent;
}

RenderCacheLookup RenderCacheManager::lookupChunk(std::int64_t timeUs) const
{
    RenderCacheLookup out;
    out.chunk = chunkOf(timeUs);
    out.localUs = std::max<std::int64_t>(0, timeUs - out.chunk * kChunkUs);
    std::lock_guard<std::mutex> lock(m_mutex);
    out.page = m_page;
    out.state = currentStateLocked(out.chunk);
    if (out.state == kReady)
        out.streamPath = m_entries.at(out.chunk).streamPath;
    return out;
}

std::int64_t RenderCacheManager::requestChunk(std::int64_t timeUs)
{
    const std::int64_t chunk = chunkOf(timeUs);
    if (!m_enabled)
        return chunk;
    std::uint64_t page = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (currentStateLocked(chunk) != kAbsent)
            return chunk;
        m_entries[chunk] = Entry { kBuilding, m_page, {} };
        page = m_page;
    }
    if (!m_buildFn)
        return chunk;
    const std::int64_t start = chunk * kChunkUs;
    m_buildFn(chunk, start, start + kChunkUs, page);
    spdlog::debug("[RENDER-CACHE] requestBuild chunk={} [{}us,{}us) page={}", chunk, start, start + kChunkUs, page);
    return chunk;
}

bool RenderCacheManager::acceptChunk(std::int64_t chunk, std::uint64_t page, std::string streamPath)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (page != m_page) {
        spdlog::debug(
            "[RENDER-CACHE] notifyChunkReady chunk={} page={} dropped (stale; current page advanced)", chunk, page);
        return false;
    }
    m_entries[chunk] = Entry { kReady, m_page, std::move(streamPath) };
    return true;
}

void RenderCacheManager::reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.clear();
    m_page = 1;
}

std::uint64_t RenderCacheManager::page() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_page;
}

std::optional<std::string> RenderCacheManager::lookup(std::int64_t timeUs, std::uint64_t pageId) const
{
    RenderCacheLookup found = lookupChunk(timeUs);
    if (found.state != kReady || (pageId != 0 && pageId != found.page))
        return std::nullopt;
    return std::move(found.streamPath);
}

void RenderCacheManager::markAllDirty()
{
    if (!m_enabled)
        return;
    std::uint64_t page = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        page = ++m_page;
    }
    spdlog::debug("[RENDER-CACHE] markAllDirty -> page={}", page);
}

void RenderCacheManager::requestBuild(std::int64_t cursorUs, std::uint64_t pageId)
{
    if (pageId != 0 && pageId != page())
        return;
    requestChunk(cursorUs);
}

void RenderCacheManager::notifyChunkReady(std::int64_t chunk, std::uint64_t pageId, const std::string& path)
{
    acceptChunk(chunk, pageId, path);
}

void RenderCacheManager::setBuildRequestFn(BuildRequestFn fn)
{
    m_buildFn = std::move(fn);
}

} // namespace kx
