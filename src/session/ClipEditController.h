#pragma once

// Clip editing: the single entry point through which the interface locks, pins, splits and deletes
// items of the open project and adds or removes tracks. It holds no model of its own: every edit
// reaches the project through the session and is pushed as an undo command on its stack.
// Owned by the editing session (a QObject child); GUI thread only.

#include "project/model/Model.h"
#include "session/LinkedItemsSnapshot.h"
#include "session/ReplaceAssetProbe.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kx {

class EditorSession;
class ImportController;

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
    // Deletes any item with undo as one user action: a main-track slice by the Pro path (leaves a
    // Gap; a Gap itself closes up), the linked path (its anchored items go with it, later ones move
    // left) or the plain path (the main track closes up); overlay slices, music items and captions
    // by the plain path. The next item of its track becomes selected when it was the selected one.
    Q_INVOKABLE void removeClip(const QString& clipId);
    // Removes a music item at once, without undo.
    Q_INVOKABLE void removeMusicItem(const QString& id);
    Q_INVOKABLE QString addVideoTrack();
    Q_INVOKABLE QString addPhotoTrack();
    Q_INVOKABLE QString addSubtitleTrack();
    Q_INVOKABLE bool removeVideoTrack(const QString& trackUuid);
    Q_INVOKABLE bool removeSubtitleTrack(const QString& trackUuid);
    // Copies one item in one undo step: after its source on the main track (later slices move
    // right), on the lowest free lane above it elsewhere. The copy becomes the selection.
    Q_INVOKABLE void duplicateClip(const QString& clipId);
    // Fills the in-memory clipboard with a copy of the item (it outlives the open project).
    Q_INVOKABLE bool copyClip(const QString& clipId);
    // Inserts a fresh copy of the clipboard item at the playhead; media of an item copied in
    // another project are copied into this one first.
    Q_INVOKABLE bool pasteClipAtPlayhead();
    // Caption merge with the nearest caption of the same group before / after it.
    Q_INVOKABLE bool mergeSubtitleUp(const QString& uuid);
    Q_INVOKABLE bool mergeSubtitleDown(const QString& uuid);
    Q_INVOKABLE bool canMergeSubtitleUp(const QString& uuid) const;
    Q_INVOKABLE bool canMergeSubtitleDown(const QString& uuid) const;
    // Splits a caption at a text cursor given in UTF-16 code units of its text.
    Q_INVOKABLE bool splitSubtitleSentence(const QString& uuid, int cursorPos, int textLength);
    // Moves a video slice's sound to a sound-effect item and mutes the slice (one undo step).
    Q_INVOKABLE bool extractAudio(const QString& videoUuid);
    // Unmutes a muted video slice; an extracted item stays.
    Q_INVOKABLE bool restoreAudio(const QString& videoUuid);

    // ---- Insert and drop targets (ClipEditInsert.cpp) ----
    // New media before / after a slice, or at the playhead (splitting the slice when the playhead
    // is inside it). On an overlay lane a new slice is capped to the free stretch next to the
    // target. A batch on the main track is one undo step, closed when its last import finishes.
    Q_INVOKABLE bool insertBeforeClip(const QString& clipUuid, const QString& assetPath);
    Q_INVOKABLE bool insertAfterClip(const QString& clipUuid, const QString& assetPath);
    Q_INVOKABLE bool insertBeforeAfterBatch(const QString& clipUuid, const QStringList& assetPaths, bool isBefore);
    Q_INVOKABLE bool insertAtCursorSplit(const QString& clipUuid, const QString& assetPath);
    Q_INVOKABLE bool insertAtCursorSplit(const QString& clipUuid, const QStringList& assetPaths);
    // The file as an overlay at the playhead above the target; the new slice's uuid or "".
    Q_INVOKABLE QString dropOverAsPip(const QString& clipUuid, const QString& assetPath);
    // Six flags: insert before, after, at the cursor, over, replace, replace from the cursor.
    Q_INVOKABLE QList<bool> dropDestinationAvailability(const QString& clipUuid, const QStringList& mediaPaths) const;
    // The slice a preview drop applies to: the selection, the trim target, the main slice under
    // the playhead, else the last main-track slice; "" when none.
    Q_INVOKABLE QString resolveDropTargetClipUuid() const;
    // Shared insert step; values below 1 mean "no constraint". True when a slice was added.
    bool doInsertAdjacent(ImportController& importer, const QString& assetPath, const QString& trackUuid,
        std::int64_t insertionMs, std::int32_t lane, std::int64_t gapCapUs, std::int64_t rightAlignUs,
        std::int64_t exactStartUs);
    // The playhead when it lies more than 1 ms past the main-track end in pro mode, else -1.
    std::int64_t playheadPastMainTrackEndUs() const;

    // ---- Replace (ClipEditReplace.cpp) ----
    // Swaps the media behind a slice in one undo step ("Replace Clip"), keeping its place and its
    // look. sourceLenUs > 0 chooses a source window of that length starting at sourceInUs.
    Q_INVOKABLE bool replaceClip(
        const QString& clipUuid, const QString& assetPath, qlonglong sourceInUs = 0, qlonglong sourceLenUs = 0);
    // Replaces the part of the slice after the playhead; the old media's uncovered rest follows
    // the new media so that nothing later moves ("Replace from Cursor").
    Q_INVOKABLE bool replaceFromCursorSplit(const QString& clipUuid, const QString& assetPath);
    bool replaceClipImpl(const std::string& uuid, const QString& assetPath, bool rippleOnShrink, bool selectAfter,
        std::int64_t sourceInUs, std::int64_t sourceLenUs);
    ReplacementAssetInfo probeReplacementAsset(const QString& path) const { return kx::probeReplacementAsset(path); }
    // The source path the preview currently draws for the slice (its proxy or reversed copy),
    // else `path`.
    QString effectivePreviewSourcePath(const std::string& uuid, const QString& path) const;
    // Queues the reversed copy of a reversed video slice's media with the reverse manager.
    void enqueueReverseIfNeeded(const std::string& uuid);

    // ---- Main and overlay conversion (ClipEditConvertPip.cpp, ClipEditConvertMain.cpp) ----
    // A main-track slice onto an overlay track, its picture kept in place, as one undo step.
    Q_INVOKABLE bool convertSliceToPip(const QString& sliceUuidQ);
    // keepUuid keeps the slice's uuid for the overlay copy; afterConvert runs inside the same
    // undo step once the slice has moved (its false cancels the whole step when this call opened
    // it). False with nothing changed when the move is refused.
    bool convertSliceToPipImpl(const std::string& uuid, bool keepUuid, const std::function<bool()>& afterConvert);
    // An overlay slice into the main track, placed by the main-track mode, as one undo step.
    Q_INVOKABLE bool convertSliceToMain(const QString& sliceUuidQ);
    Q_INVOKABLE bool canConvertToMainClip(const QString& sliceUuidQ) const;

    struct PipConversionSource {
        VideoSlice slice;
        std::string mainTrackUuid;
        std::int32_t row = -1;
        bool valid = false;
    };
    struct PipDropRange {
        std::int64_t rangeStartUs = 0;
        std::int64_t rangeDurationUs = 0;
        std::int64_t pipStartUs = 0;
        std::int64_t pipDurationUs = 0;
        std::int64_t rangeEndUs = 0;
        std::int64_t rippleUs = 0;
        bool insertBlank = false;
        bool linkOn = false;
        bool trimmed = false;
        bool sourceWasLast = false;
        bool valid = false;
    };
    PipConversionSource validatePipConversionSource(const std::string& uuid) const;
    PipDropRange resolvePipDropRange(const std::string& uuid, const VideoSlice& slice) const;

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

    // The plain delete of one item; `linked` only from the linked delete, whose own commands move
    // the anchored items (the slice's command then neither snapshots nor shifts them).
    void removeClipUnlinked(const QString& clipId, bool linked);
    // True when the delete was fully handled here (refused, or forwarded to the music or caption
    // delete); false with the video track that holds the slice and whether it is an overlay track.
    bool dispatchOrResolveDeleteTrack(const QString& clipId, std::string& trackUuid, bool& isPip);
    // Pro main-track delete: a clip leaves a Gap of its length, a Gap is removed and the track
    // closes up. True when this path handled the delete.
    bool tryRunProMainDelete(const QString& clipId);
    // Linked main-track delete as one macro. True when this path handled the delete; false when
    // nothing is anchored to the slice's section (or it is not a main-track slice).
    bool tryRunLinkedMainDeleteMacro(const QString& clipId);
    // Deletes the items anchored to the start of main-track section `sectionIndex`, each with its
    // own command (into the open macro).
    void deleteLinkedItemsOfMainSlice(std::int32_t sectionIndex);

    // ---- Duplication ----
    void duplicateMusicClip(const std::string& uuid);
    void duplicateSubtitleClip(const std::string& uuid);
    void duplicateVideoSlice(const std::string& uuid);

    // ---- Cut windows (filler and pause removal) ----
    // A half-open window [startUs, endUs) of timeline time to remove from one clip.
    struct CutWindow {
        std::int64_t startUs = 0;
        std::int64_t endUs = 0;
    };
    // Cuts the windows (ordered, disjoint, inside the clip) out of a slice / music item with the
    // split and delete commands; `survivors` gets the remaining pieces in timeline order.
    bool cutSliceWindows(
        const std::string& uuid, const std::vector<CutWindow>& windows, std::vector<std::string>* survivors);
    bool cutOneSliceWindow(const std::string& trackUuid, const CutWindow& window, std::string& current,
        std::vector<std::string>* survivors);
    bool cutMusicWindows(
        const std::string& uuid, const std::vector<CutWindow>& windows, std::vector<std::string>* survivors);
    // Packs the pieces end to end after the first one (one undo step; none when nothing moves).
    bool collapsePieces(const std::vector<std::string>& pieces, bool audio);

    // ---- Caption merge ----
    struct MergeNeighbor {
        int trackIndex = -1;
        std::string trackUuid;
        int itemIndex = -1;
        int neighborIndex = -1;
    };
    MergeNeighbor resolveMergeNeighbor(const std::string& uuid, bool next) const;
    bool mergeAdjacentSubtitleItems(const std::string& uuid, bool next);

    // Set by the session's AI cut while it runs: a linked main-track delete then moves the overlays
    // of the deleted piece to the section start instead of deleting them.
    bool aiCutInProgress = false;
    // The same flag under the name the AI cut uses.
    bool keepLinkedOnMainDelete() const { return aiCutInProgress; }
    void setKeepLinkedOnMainDelete(bool keep) { aiCutInProgress = keep; }
    // Set while cut windows are deleted piece by piece.
    bool cuttingWindows = false;
    // Pieces of the last successful caption split, and the survivor of the last caption merge.
    std::string lastSplitLeftUuid;
    std::string lastSplitRightUuid;
    std::string lastMergedUuid;

private:
    // Whether the video slice with this uuid (when `sliceToo`) or the video track holding it is
    // locked; edits that would change them refuse.
    bool videoSliceOrTrackLocked(const std::string& uuid, bool sliceToo) const;
    // The lock flag of the item with this uuid through the session's index; nullopt: no such item.
    std::optional<bool> lockFlagOf(const std::string& uuid) const;

    // The selection and the trim target follow the left piece, which becomes the selection.
    void pinSelection(const std::string& itemUuid, const std::string& leftUuid);
    void emitDurationChanged();
    // Deletes with undo (overlay slices, music items, captions).
    void removeOverlaySlice(const std::string& uuid, const std::string& trackUuid);
    void removeMainSlice(const std::string& uuid, const std::string& trackUuid, bool linked);
    // Moves the items of the snapshot's removed list to the section start instead of deleting them.
    void relocateCascadeToSectionStart(
        const LinkedItemsSnapshot& snapshot, std::int32_t sectionIndex, const QString& pageId);
    void removeMusicClip(const std::string& uuid);
    void removeSubtitleClip(const std::string& uuid);
    // Pulls the playhead back to the project end; true when it had to move.
    bool clampPlayheadToEnd();

    // Insert commands of a ready music item / caption (duplicate and paste).
    void pushMusicInsert(const std::string& trackUuid, const MusicItem& item);
    void pushSubtitleInsert(const std::string& trackUuid, const SubtitleItem& item);
    // Main-track (ripple) and overlay insert commands of a ready slice copy.
    void pushMainSliceInsert(const std::string& trackUuid, const VideoSlice& copy, std::int64_t insertAt,
        const char* logTag, bool ensureAtlas);
    void pushOverlaySliceInsert(const std::string& trackUuid, const VideoSlice& copy, bool ensureAtlas);
    // The photo preview path of a copy named after its uuid in the project's Thumb folder.
    void givePhotoCopyOwnPreview(VideoSlice& copy) const;

    void setClipboard(Clipboard value);
    bool pasteMusicClip(const MusicItem& item);
    bool pasteSubtitleClip(const SubtitleItem& item);
    bool pasteVideoClip(const ClipboardClip& entry);
    // A copy of a clipboard item that belongs to the current project; nullopt when it cannot be
    // brought over (logged, nothing copied).
    template <typename Item> std::optional<Item> adoptIntoProject(const Item& item);
    std::string pasteTargetTrackUuid(bool mainTrack);
    VideoSlice makePastedSlice(const VideoSlice& adopted, const std::string& trackUuid, bool mainTrack) const;

    EditorSession* m_session = nullptr;
    Clipboard m_clipboard;
    std::string m_clipboardSourceDir;
};

} // namespace kx
