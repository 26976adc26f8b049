#include "ui/editor/resource/LibrarySessionPort.h"

#include "session/EditorSession.h"
#include "session/ImportController.h"
#include "session/ImportProgressTracker.h"
#include "session/PlaybackController.h"

#include <spdlog/spdlog.h>

namespace kx {

LibrarySessionPort::~LibrarySessionPort() = default;

QString LibrarySessionPort::addMusicItemAtPlayhead(const QString& path, const QString&)
{
    // The session's import controller has no music import yet: nothing is added.
    spdlog::warn("LibrarySessionPort::addMusicItemAtPlayhead: music items are not supported yet, ignoring {}",
        path.toStdString());
    return {};
}

namespace {

class EditorSessionPort final : public LibrarySessionPort {
public:
    explicit EditorSessionPort(EditorSession* session)
        : m_session(session)
    {
    }

    MediaSourceCache* mediaSourceCache() const override { return m_session->mediaSourceCache(); }

    void startMediaHoverPreview(const QString& path, int assetType, qint64 atUs) override
    {
        m_session->startMediaHoverPreview(path, assetType, atUs);
    }
    void clearMediaHoverPreview() override { m_session->clearMediaHoverPreview(); }
    bool startForeignPreview(const QString& path, int assetType, qint64 durationMs) override
    {
        PlaybackController* playback = m_session->playbackController();
        return playback && playback->startForeignPreview(path, assetType, durationMs);
    }

    qint64 proInsertionMsAtPlayhead() const override { return m_session->proInsertionMsAtPlayhead(); }
    QString addVideoSlice(const QString& path, qint64 insertionMs) override
    {
        ImportController* importer = m_session->importController();
        return importer ? importer->addVideoSlice(path, insertionMs) : QString();
    }
    QString addPhotoSliceToTrack(const QString& path, const QString& trackUuid, qint64 insertionMs) override
    {
        ImportController* importer = m_session->importController();
        return importer ? importer->addPhotoSliceToTrack(path, trackUuid, insertionMs, -1, false, false, false)
                        : QString();
    }

    bool hasImportProgress() const override { return m_session->importProgressTracker() != nullptr; }
    void beginImportBatch(int count) override
    {
        if (ImportProgressTracker* tracker = m_session->importProgressTracker())
            tracker->beginBatch(count);
    }
    void markImportItemDone(const QString& key) override
    {
        if (ImportProgressTracker* tracker = m_session->importProgressTracker()) {
            tracker->markItemImported(key);
            // With thumbnails counted in the progress the item would otherwise wait for a
            // timeline thumbnail that never comes.
            tracker->markThumbnailReady(key);
        }
    }
    void markImportItemFailed(const QString& key) override
    {
        if (ImportProgressTracker* tracker = m_session->importProgressTracker())
            tracker->markItemFailed(key);
    }

    qint64 durationMs() const override { return m_session->durationMs(); }
    qint64 playheadMs() const override { return m_session->playheadMs(); }
    qint64 mediaCreationDateMsAt(qint64 timeUs) const override { return m_session->mediaCreationDateMsAt(timeUs); }
    QString addStyledTextItemToTrack(const QString& trackUuid, const TextStyleSnapshot& style, qint64 atUs) override
    {
        return m_session->addStyledTextItemToTrack(trackUuid, style, atUs);
    }
    QString addTitleTemplateItemToTrack(const QString& trackUuid, const QString& md5, const QString& content,
        double posXNorm, double posYNorm, qint64 atUs) override
    {
        return m_session->addTitleTemplateItemToTrack(trackUuid, md5, content, posXNorm, posYNorm, atUs);
    }

private:
    EditorSession* m_session;
};

} // namespace

std::unique_ptr<LibrarySessionPort> makeLibrarySessionPort(EditorSession* session)
{
    if (!session)
        return nullptr;
    return std::make_unique<EditorSessionPort>(session);
}

} // namespace kx
