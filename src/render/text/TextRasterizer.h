#pragma once

// Styled text to a trimmed, premultiplied RGBA raster through two least-recently-used caches.
//
// Each owner (preview renderer, inspector, export, ...) keeps its own instance and calls it from
// one thread; an instance has no lock. Returned pointers refer to cache entries: they stay valid
// until the entry is dropped by later insertions into the same cache or by clearCache, so callers
// copy or upload the pixels before their next call on the same instance.

#include "render/text/TextRasterSpec.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace kx {

// The 64-bit FNV-1a key `rasterize` uses for these inputs. A null `runs` pointer and an empty
// vector give the same key; a disabled animation does not change it.
std::uint64_t textRasterCacheKey(std::string_view text, const TextRasterSpec& spec,
    const std::vector<StyledTextRun>* runs = nullptr, const TextLineAnimation* animation = nullptr);

class TextRasterizer {
public:
    static constexpr std::size_t kMeasureCacheCapacity = 16;

    // `capacity` of the main cache (at least 1; the editor's owners pass 64).
    explicit TextRasterizer(std::size_t capacity = 64);
    ~TextRasterizer();
    TextRasterizer(const TextRasterizer&) = delete;
    TextRasterizer& operator=(const TextRasterizer&) = delete;

    // The cached or newly built raster, or null when the build fails (no application object, a
    // composite part that cannot be drawn, an image that cannot be allocated).
    const RasterizedText* rasterize(std::string_view text, const TextRasterSpec& spec,
        const std::vector<StyledTextRun>* runs = nullptr, const TextLineAnimation* animation = nullptr);

    // Sizes, ink bounds and line fields of what rasterize would give without runs, possibly
    // without pixels. Served from the main cache when there, else from a small cache of its own
    // so that measuring does not push full rasters out of the main cache.
    const RasterizedText* measure(std::string_view text, const TextRasterSpec& spec);

    // Empties both caches (after fonts were registered or removed).
    void clearCache();

    std::size_t cacheSize() const;
    std::size_t measureCacheSize() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace kx
