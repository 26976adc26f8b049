#include "app/ElementsLibrary.h"

#include "utils/Paths.h"

#include <QStandardPaths>

#include <spdlog/spdlog.h>

namespace fs = std::filesystem;

namespace kx {

fs::path elementsCacheDirectory()
{
    return toFsPath(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)) / "kx" / "library" / "elements";
}

fs::path elementsLibraryDirectory()
{
    return appDataDirectory() / "custom" / "library" / "elements";
}

ElementsLibrary::ElementsLibrary(const fs::path& cacheDir, const fs::path& dataDir)
    : cache(cacheDir)
    , usage(dataDir)
    , local(dataDir, dataDir / "files")
{
}

std::unique_ptr<ElementsLibrary> openElementsLibrary(MediaSourceCache* mediaCache)
{
    auto library = std::make_unique<ElementsLibrary>(elementsCacheDirectory(), elementsLibraryDirectory());
    std::error_code ec;
    fs::create_directories(library->cache.root(), ec);
    if (ec)
        spdlog::warn("ElementsLibrary: cannot create {}: {}", pathToUtf8(library->cache.root()), ec.message());
    library->local.setMediaSourceCache(mediaCache);
    library->usage.load();
    library->local.load();
    spdlog::info("ElementsLibrary: {} favourite or recent element(s), {} local element(s)", library->usage.size(),
        library->local.items().size());
    return library;
}

} // namespace kx
