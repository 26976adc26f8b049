#pragma once

// Clip editing: the single entry point through which the interface locks, pins, splits and deletes
// items of the open project and adds or removes tracks. It holds no model of its own: every edit
// reaches the project through the session and is pushed as an undo command on its stack.
// Owned by the editing session (a QObject child); GUI thread only.

#include "project/model/Model.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace kx {

class EditorSession;

class ClipEditController : public QObject {
    Q_OBJECT

public:
    // A copied video or photo slice and whether it lay on the main track.
    struct ClipboardClip {
        VideoSlice slice;
        bool mainTrack = false;
    };
    using Clipboard = std::variant<std::monostate, ClipboardClip, MusicItem, SubtitleItem>;

    explicit ClipEditController(EditorSession* session, QObject* parent = nullptr);
    ~ClipEditController() override;

    EditorSession* session() const { return m_session; }
    bool clipboardHasItem() const { return !std::holds_alternative<std::monostate>(m_clipboard); }
    const Clipboard& clipboard() const { return m_clipboard; }

    // Releases the thumbnail atlas of a media file when no slice uses it; false: nothing released.
    bool releaseAtlasIfUnreferenced(const std::string& mediaPath)
    {
        (void)mediaPath;
        return false;
    }

    // ---- QML surface ----
    Q_INVOKABLE void pinVideoSliceLane(const QString& sliceUuid, int laneIndex);
    Q_INVOKABLE void setClipLocked(const QString& clipId, bool locked);
    Q_INVOKABLE bool isClipLocked(const QString& clipId) const;
    Q_INVOKABLE bool isOnlyMainSlice(const QString& sliceUuidQ) const;
    Q_INVOKABLE bool isBlankSlice(const QString& sliceUuidQ) const;
    Q_INVOKABLE bool isGapSlice(const QString& sliceUuidQ) const;
    Q_INVOKABLE bool isSubtitleTextLocked(const QString& sliceUuidQ) const;
    // Splits the selected item, or with nothing selected the first slice under the playhead.
    Q_INVOKABLE bool splitAtPlayhead();
    // Deletes an overlay slice, a music item or a caption with undo; the next item of its track
    // becomes selected when it was the selected one.
    Q_INVOKABLE void removeClip(const QString& clipId);
    Q_INVOKABLE QString addVideoTrack();
    Q_INVOKABLE QString addPhotoTrack();
    Q_INVOKABLE QString addSubtitleTrack();
    Q_INVOKABLE bool removeVideoTrack(const QString& trackUuid);
    Q_INVOKABLE bool removeSubtitleTrack(const QString& trackUuid);

    // ---- Used by other objects of the system ----
    // Writes the lock flag of the item with this uuid (slice, then music, then subtitle); true when
    // the item was found, changed or not.
    bool applyClipLocked(const std::string& uuid, bool locked);
    // True when the project is in Pro mode with Auto-Ripple off and the slice lies on the main track.
    bool shouldRejectShorterReplacement(const std::string& sliceUuid) const;

    // Splits one item at timeline time t into two pieces with fresh uuids, as one undo step. No
    // lock test: callers test locks.
    bool splitSingleSliceAt(const std::string& uuid, std::int64_t t);
    bool splitMusicItemAt(
        const std::string& uuid, std::int64_t t, std::string* leftOut = nullptr, std::string* rightOut = nullptr);
    bool splitSubtitleItemAt(const std::string& uuid, std::int64_t t, std::optional<std::string> leftText = {},
        std::optional<std::string> rightText = {});
    // splitSingleSliceAt, true only when the slice's uuid no longer resolves afterwards.
    bool splitSliceAndVerify(const std::string& uuid, std::int64_t t);

    // Set by the session's AI cut while it runs: a linked main-track delete then moves the overlays
    // of the deleted piece to the section start instead of deleting them.
    bool aiCutInProgress = false;
    // Set while cut windows are deleted piece by piece.
    bool cuttingWindows = false;
    // Pieces of the last successful caption split, and the survivor of the last caption merge.
    std::string lastSplitLeftUuid;
    std::string lastSplitRightUuid;
    std::string lastMergedUuid;

private:
    // The lock flag of the item with this uuid through the session's index; nullopt: no such item.
    std::optional<bool> lockFlagOf(const std::string& uuid) const;

    // The selection and the trim target follow the left piece, which becomes the selection.
    void pinSelection(const std::string& itemUuid, const std::string& leftUuid);
    void emitDurationChanged();
    // Deletes with undo (overlay slices, music items, captions).
    void removeOverlaySlice(const std::string& uuid, const std::string& trackUuid);
    void removeMusicClip(const std::string& uuid);
    void removeSubtitleClip(const std::string& uuid);
    // Pulls the playhead back to the project end; true when it had to move.
    bool clampPlayheadToEnd();

    EditorSession* m_session = nullptr;
    Clipboard m_clipboard;
    std::string m_clipboardSourceDir;
};

} // namespace kx
