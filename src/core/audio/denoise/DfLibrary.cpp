#include "core/audio/denoise/DfLibrary.h"

#include "utils/log/WarnOnce.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

#include <spdlog/spdlog.h>

#include <mutex>

namespace kx::core::audio::denoise {
namespace {

#ifdef _WIN32
constexpr const char* kLibraryFileName = "df.dll";
#else
constexpr const char* kLibraryFileName = "libdf.so";
#endif

struct LoadedApi : DfApi {
    std::unique_ptr<QLibrary> library; // kept loaded for the life of the process
};

std::shared_ptr<const DfApi> resolve(std::unique_ptr<QLibrary> library)
{
    if (!library->load())
        return nullptr;
    auto api = std::make_shared<LoadedApi>();
    api->create = reinterpret_cast<decltype(api->create)>(library->resolve("df_create"));
    api->getFrameLength = reinterpret_cast<decltype(api->getFrameLength)>(library->resolve("df_get_frame_length"));
    api->processFrame = reinterpret_cast<decltype(api->processFrame)>(library->resolve("df_process_frame"));
    api->setPostFilterBeta
        = reinterpret_cast<decltype(api->setPostFilterBeta)>(library->resolve("df_set_post_filter_beta"));
    api->free = reinterpret_cast<decltype(api->free)>(library->resolve("df_free"));
    if (!api->create || !api->getFrameLength || !api->processFrame || !api->setPostFilterBeta || !api->free) {
        SPDLOG_WARN(
            "denoise: '{}' lacks one of the df_* functions; noise removal disabled", library->fileName().toStdString());
        return nullptr;
    }
    api->libraryPath = library->fileName().toStdString();
    api->library = std::move(library);
    return api;
}

struct Registry {
    std::mutex mutex;
    bool searched = false;
    std::shared_ptr<const DfApi> api;
};

Registry& registry()
{
    static Registry r;
    return r;
}

std::shared_ptr<const DfApi> search()
{
    if (QCoreApplication::instance()) {
        const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("df"));
        if (auto api = resolve(std::make_unique<QLibrary>(beside)))
            return api;
    }
    if (auto api = resolve(std::make_unique<QLibrary>(QStringLiteral("df"))))
        return api;
    if (kx::shouldWarnOnce("denoise:libdf-missing"))
        SPDLOG_WARN("denoise: the noise-removal library ({}) was not found beside the program or on the loader "
                    "path; noise removal passes audio through",
            kLibraryFileName);
    return nullptr;
}

} // namespace

std::shared_ptr<const DfApi> dfLibrary()
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    if (!r.searched) {
        r.api = search();
        r.searched = true;
    }
    return r.api;
}

std::shared_ptr<const DfApi> useDfLibraryFrom(const std::string& path)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    if (path.empty()) {
        r.api.reset();
        r.searched = false;
        return nullptr;
    }
    r.api = resolve(std::make_unique<QLibrary>(QString::fromStdString(path)));
    r.searched = true;
    return r.api;
}

} // namespace kx::core::audio::denoise
