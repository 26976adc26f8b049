#pragma once
// The user's own elements: picture files copied into the store's files folder under the id
// "local-<uuid>", listed newest first and persisted in "local.json". Removal forgets the copy in
// the session's reader cache and deletes it on a detached thread, so the GUI never waits.
// The store is used on the GUI thread; buildPendingImport reads no store state (worker-safe).
#include "service/elements/ElementsRecords.h"
#include "ui/editor/resource/media/data/LibraryFiles.h"

#include <QString>
#include <QStringList>

#include <filesystem>
#include <optional>
#include <vector>

namespace kx {
class MediaSourceCache;
}

namespace kx::elements {

class ElementsLocalStore {
public:
    static constexpr const char* kFileName = "local.json";

    ElementsLocalStore(std::filesystem::path rootDir, std::filesystem::path filesDir);

    // The session's shared reader cache (not owned, may be null).
    void setMediaSourceCache(MediaSourceCache* cache) { m_deleter.setMediaSourceCache(cache); }
    MediaSourceCache* mediaSourceCache() const { return m_deleter.mediaSourceCache(); }
    // Replaces what the deletion thread runs (tests); empty restores removeFileWithRetry.
    void setFileRemover(media::BackgroundFileDeleter::Remover remover) { m_deleter.setRemover(std::move(remover)); }

    const std::filesystem::path& rootDir() const { return m_rootDir; }
    const std::filesystem::path& filesDir() const { return m_filesDir; }
    std::filesystem::path filePath() const { return m_rootDir / kFileName; }

    void load();
    void save() const;

    // "svg", "png", "jpg", "jpeg", "gif", "webp": the accepted suffixes (and the file dialog's filter).
    static QStringList supportedSuffixes();
    // Checks the source, copies it to filesDir/<id>.<suffix> and gives the new record; none (logged)
    // for a missing or unsupported file or a failed copy.
    static std::optional<ElementsMaterial> buildPendingImport(
        const std::filesystem::path& filesDir, const std::filesystem::path& source);

    std::optional<ElementsMaterial> importFile(const std::filesystem::path& source);
    void prepend(ElementsMaterial material);
    // False when no item has the id; otherwise the copy is evicted and deleted in the background.
    bool removeItem(const QString& id);

    const std::vector<ElementsMaterial>& items() const { return m_items; }

private:
    std::filesystem::path m_rootDir;
    std::filesystem::path m_filesDir;
    std::vector<ElementsMaterial> m_items;
    media::BackgroundFileDeleter m_deleter;
};

} // namespace kx::elements
