#pragma once
// A recording stand-in for the editing session as the library view models see it: previews,
// insertions and import progress are recorded; answers are set by the test.
#include "ui/editor/resource/LibrarySessionPort.h"

#include <QString>

#include <memory>
#include <vector>

namespace kx::test {

struct LibrarySessionLog {
    struct Hover {
        QString path;
        int type = -1;
        qint64 atUs = -1;
    };
    struct Insert {
        bool video = false;
        QString path;
        QString trackUuid;
        qint64 insertionMs = 0;
    };
    std::vector<Hover> hovers;
    int hoverClears = 0;
    std::vector<Hover> foreignPreviews; // atUs holds the duration in ms
    std::vector<Insert> inserts;
    std::vector<int> batches;
    std::vector<QString> done;
    std::vector<QString> failed;

    // Answers.
    bool foreignPreviewSucceeds = true;
    qint64 insertionMs = -1;
    bool hasTracker = true;
    MediaSourceCache* cache = nullptr;
};

class RecordingLibrarySession final : public LibrarySessionPort {
public:
    explicit RecordingLibrarySession(std::shared_ptr<LibrarySessionLog> log)
        : m_log(std::move(log))
    {
    }

    MediaSourceCache* mediaSourceCache() const override { return m_log->cache; }
    void startMediaHoverPreview(const QString& path, int assetType, qint64 atUs) override
    {
        m_log->hovers.push_back({ path, assetType, atUs });
    }
    void clearMediaHoverPreview() override { ++m_log->hoverClears; }
    bool startForeignPreview(const QString& path, int assetType, qint64 durationMs) override
    {
        m_log->foreignPreviews.push_back({ path, assetType, durationMs });
        return m_log->foreignPreviewSucceeds;
    }
    qint64 proInsertionMsAtPlayhead() const override { return m_log->insertionMs; }
    QString addVideoSlice(const QString& path, qint64 insertionMs) override
    {
        m_log->inserts.push_back({ true, path, QString(), insertionMs });
        return QStringLiteral("slice");
    }
    QString addPhotoSliceToTrack(const QString& path, const QString& trackUuid, qint64 insertionMs) override
    {
        m_log->inserts.push_back({ false, path, trackUuid, insertionMs });
        return QStringLiteral("slice");
    }
    bool hasImportProgress() const override { return m_log->hasTracker; }
    void beginImportBatch(int count) override { m_log->batches.push_back(count); }
    void markImportItemDone(const QString& key) override { m_log->done.push_back(key); }
    void markImportItemFailed(const QString& key) override { m_log->failed.push_back(key); }

private:
    std::shared_ptr<LibrarySessionLog> m_log;
};

} // namespace kx::test
