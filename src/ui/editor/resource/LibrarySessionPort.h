#pragma once
// What the resource libraries' view models ask of the editing session: the hover and expanded
// previews, the insertion time at the playhead, slice insertion, import progress and the reader
// cache. One adapter forwards to the real session; tests hand a recording double instead.
#include "session/TextStyleSnapshot.h"

#include <QString>

#include <memory>

namespace kx {

class EditorSession;
class MediaSourceCache;

class LibrarySessionPort {
public:
    virtual ~LibrarySessionPort();

    // The session's reader cache (closes readers of files the libraries delete); may be null.
    virtual MediaSourceCache* mediaSourceCache() const = 0;

    // `assetType` 1 for a video, 0 for a photo.
    virtual void startMediaHoverPreview(const QString& path, int assetType, qint64 atUs) = 0;
    virtual void clearMediaHoverPreview() = 0;
    // True when the expanded preview started.
    virtual bool startForeignPreview(const QString& path, int assetType, qint64 durationMs) = 0;

    // Insertion time the session proposes for the playhead, -1 when none.
    virtual qint64 proInsertionMsAtPlayhead() const = 0;
    virtual QString addVideoSlice(const QString& path, qint64 insertionMs) = 0;
    // Onto the track `trackUuid` ("" for the main track).
    virtual QString addPhotoSliceToTrack(const QString& path, const QString& trackUuid, qint64 insertionMs) = 0;

    // Import progress dialog; all three do nothing when the session has no tracker.
    virtual bool hasImportProgress() const = 0;
    virtual void beginImportBatch(int count) = 0;
    // A library item has no timeline thumbnail: its item counts as complete once imported.
    virtual void markImportItemDone(const QString& key) = 0;
    virtual void markImportItemFailed(const QString& key) = 0;

    // Text items (the Text tab).
    virtual qint64 durationMs() const = 0; // 0 without a project
    virtual qint64 playheadMs() const = 0;
    virtual qint64 mediaCreationDateMsAt(qint64 timeUs) const = 0;
    // Onto `trackUuid` ("" for the main text track) at `atUs` (negative: at the playhead); the new
    // item's uuid, "" when refused.
    virtual QString addStyledTextItemToTrack(const QString& trackUuid, const TextStyleSnapshot& style, qint64 atUs) = 0;
    virtual QString addTitleTemplateItemToTrack(const QString& trackUuid, const QString& md5, const QString& content,
        double posXNorm, double posYNorm, qint64 atUs) = 0;

    // Music items (the Audio tab): `path` at the playhead on a music track, named `displayName`
    // ("" takes the file name); the new item's id, "" when refused.
    virtual QString addMusicItemAtPlayhead(const QString& path, const QString& displayName);
};

// The adapter over the editing session; null for a null session.
std::unique_ptr<LibrarySessionPort> makeLibrarySessionPort(EditorSession* session);

} // namespace kx
