#pragma once
// The Elements tab's data layer, opened by the composition root at start-up: the catalogue cache
// in the per-user cache folder, and the usage and local stores in the elements library's per-user
// data folder. It lives here until the Elements tab's view model takes it over.
#include "ui/editor/resource/elements/data/ElementsCache.h"
#include "ui/editor/resource/elements/data/ElementsLocalStore.h"
#include "ui/editor/resource/elements/data/ElementsUsageStore.h"

#include <filesystem>
#include <memory>

namespace kx {

class MediaSourceCache;

// "<per-user cache folder>/kx/library/elements" (the catalogue cache).
std::filesystem::path elementsCacheDirectory();
// "<per-user data folder>/custom/library/elements" (usage.json, local.json and the imported files).
std::filesystem::path elementsLibraryDirectory();

struct ElementsLibrary {
    elements::ElementsCache cache;
    elements::ElementsUsageStore usage;
    elements::ElementsLocalStore local;

    ElementsLibrary(const std::filesystem::path& cacheDir, const std::filesystem::path& dataDir);
};

// Creates the cache folder, hands the local store the session's reader cache (may be null) and
// loads the usage and local stores. GUI thread, once the application names are set.
std::unique_ptr<ElementsLibrary> openElementsLibrary(MediaSourceCache* cache);

} // namespace kx
