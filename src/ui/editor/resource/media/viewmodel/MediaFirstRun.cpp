// Built-in content of the media library, made sure of at every start: the ten colour blocks of
// the Default library and, on the very first run, one empty user library.
#include "ui/editor/resource/media/viewmodel/MediaPanelViewModel.h"

#include "utils/Paths.h"
#include "utils/i18n/I18nManager.h"

#include <QSettings>

#include <spdlog/spdlog.h>

#include <array>

namespace fs = std::filesystem;

namespace kx::media {

namespace {

// In library order; the position is also each block's sort key.
constexpr std::array<const char*, 10> kColorBlocks = { "green.png", "red.png", "navy.png", "sky_blue.png",
    "purple.png", "yellow.png", "sage_green.png", "clear.png", "white.png", "black.png" };

} // namespace

void MediaPanelViewModel::ensureBuiltinColorBlocks()
{
    const fs::path dir = m_libraryRoot / kDefaultFolderId;
    std::error_code ec;
    fs::create_directories(dir, ec);
    std::int64_t n = 1;
    std::vector<std::string> order;
    for (const char* name : kColorBlocks) {
        order.emplace_back(name);
        const fs::path dest = dir / name;
        std::error_code statError;
        if (!fs::exists(dest, statError) || statError) {
            const QString src = m_options.builtinLookup(QStringLiteral("Photo"), QString::fromLatin1(name));
            if (src.isEmpty()) {
                spdlog::warn("MediaPanelViewModel: built-in photo asset not staged: {}", name);
                continue;
            }
            std::error_code copyError;
            fs::copy_file(toFsPath(src), dest, fs::copy_options::overwrite_existing, copyError);
            if (copyError) {
                spdlog::warn("MediaPanelViewModel: failed to copy color block {}: {}", name, copyError.message());
                continue;
            }
        }
        m_store.ensureBuiltinAsset(kDefaultFolderId, name, name, dest, MediaType::Photo, n);
        ++n;
    }
    m_store.setAssetOrder(kDefaultFolderId, order);
}

void MediaPanelViewModel::ensureDefaultLibrary()
{
    QSettings settings;
    if (settings.value(QString::fromLatin1(kDefaultInitializedKey), 0).toInt() != 0)
        return;
    const QString name
        = I18nManager::instance().tr(QStringLiteral("media.folder.new_library"), QStringLiteral("New Library"));
    if (!m_store.createFolder(name.toStdString()).empty())
        settings.setValue(QString::fromLatin1(kDefaultInitializedKey), 1);
}

} // namespace kx::media
