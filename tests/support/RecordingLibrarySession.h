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
    struct TextInsert {
        bool styled = false;
        QString trackUuid;
        TextStyleSnapshot style; // styled inserts
        QString md5; // template inserts
        QString content;
        double x = 0;
        double y = 0;
        qint64 atUs = 0;
    };
    std::vector<TextInsert> textInserts;
    struct MusicInsert {
        QString path;
        QString displayName;
    };
    std::vector<MusicInsert> musicInserts;

    // Answers.
    bool foreignPreviewSucceeds = true;
    qint64 insertionMs = -1;
    bool hasTracker = true;
    MediaSourceCache* cache = nullptr;
    qint64 durationMs = 10'000;
    qint64 playheadMs = 0;
    qint64 creationDateMs = 0; // answered for every time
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
    qint64 durationMs() const override { return m_log->durationMs; }
    qint64 playheadMs() const override { return m_log->playheadMs; }
    qint64 mediaCreationDateMsAt(qint64) const override { return m_log->creationDateMs; }
    QString addStyledTextItemToTrack(const QString& trackUuid, const TextStyleSnapshot& style, qint64 atUs) override
    {
        m_log->textInserts.push_back({ true, trackUuid, style, {}, {}, style.posXNorm, style.posYNorm, atUs });
        return QStringLiteral("text-%1").arg(m_log->textInserts.size());
    }
    QString addTitleTemplateItemToTrack(const QString& trackUuid, const QString& md5, const QString& content,
        double posXNorm, double posYNorm, qint64 atUs) override
    {
        m_log->textInserts.push_back({ false, trackUuid, {}, md5, content, posXNorm, posYNorm, atUs });
        return QStringLiteral("title-%1").arg(m_log->textInserts.size());
    }

    QString addMusicItemAtPlayhead(const QString& path, const QString& displayName) override
    {
        m_log->musicInserts.push_back({ path, displayName });
        return QStringLiteral("music-%1").arg(m_log->musicInserts.size());
    }

private:
    std::shared_ptr<LibrarySessionLog> m_log;
};

} // namespace kx::test
