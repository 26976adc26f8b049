#pragma once

// The open project: one page state with its tracks, the project folder behind it, the dirty flag
// and the revision counter, and every edit the controllers make to the page.
//
// Every operation runs on the thread that owns the object (the GUI thread in the editor). An edit
// that changes the page recalculates what depends on it, increments the revision, sets the dirty
// flag and emits stateChanged once (markModified); an edit that is refused changes nothing, logs
// why and returns false. Unless said otherwise a writer returns false for an empty uuid and for a
// uuid no item has. The undo commands of the editor call these operations from their closures;
// this class knows nothing of the command stack.

#include "project/model/Model.h"
#include "project/storage/ProjectFileManager.h"
#include "project/storage/ProjectSaveJob.h"

#include <QObject>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kx {

// What replaceSliceMedia puts into a slice.
struct SliceMediaReplacement {
    VideoSliceSourceRecord mediaInfo;
    std::int64_t beginUs = 0;
    std::int64_t endUs = 0;
    std::int64_t durationUs = 0; // timeline length, with speed
    std::int32_t rotation = 0; // quarter turns
    bool isGap = false;
};

// Longest timeline length a slice may be given, microseconds (24 h).
inline constexpr std::int64_t kMaxSliceDisplayUs = 86400000000;

// Timeline length of a source stretch played at a constant speed (truncated); empty when it would
// be longer than kMaxSliceDisplayUs or is not a number.
std::optional<std::int64_t> lengthAtSpeed(std::int64_t sourceUs, double speed);

// Whether every point of a speed curve is a finite number (the step file cannot hold others).
bool curvePointsAreFinite(const std::vector<SpeedPoint>& points);

class Project : public QObject {
    Q_OBJECT

public:
    explicit Project(QObject* parent = nullptr);
    ~Project() override;

    Project(const Project&) = delete;
    Project& operator=(const Project&) = delete;

    // ---- Settings the editing session writes directly (none of them is stored in the page) ----

    CoverModel coverModel; // mirrored into the brief when a save is built
    std::int32_t mainTrackEditMode = toInt(MainTrackPolicy::Quick); // 0 Quick, 1 ProAutoRipple, 2 ProManual
    std::string blankImagePath; // image shown by gaps the project makes on the main track
    bool allowOverlayExceedMainTrack = true; // other tracks may run past the main track's end

    MainTrackPolicy mainTrackPolicy() const { return static_cast<MainTrackPolicy>(mainTrackEditMode); }
    void setMainTrackPolicy(MainTrackPolicy policy) { mainTrackEditMode = toInt(policy); }

    // Set by trimVideoSlice when it refused to let a main-track slice grow past the gap next to
    // it (pro mode without auto ripple); cleared at the start of every trimVideoSlice.
    bool mainTrackExtendBlocked() const { return m_extendBlocked; }

    // ---- State ----

    bool isOpen() const { return m_open; }
    bool isDirty() const { return m_dirty; }
    std::int64_t revision() const { return m_revision; }

    // The project folder; empty while nothing is open.
    const std::filesystem::path& directory() const { return m_files.projectDir; }
    const std::string& currentPageId() const { return m_files.pageId; }
    // Name of the open page's folder inside the project folder.
    const std::string& currentPageFolderName() const { return m_files.pageId; }
    const ProjectBrief& brief() const { return m_files.brief; }
    const ProjectFileManager& fileManager() const { return m_files; }

    // The current page, changed in place by the edits (and by callers that rebuild it whole).
    PageState& currentState() { return m_page; }
    const PageState& currentState() const { return m_page; }

    // ---- Lifecycle ----

    // Closes the current project (saving it when dirty), then reads the folder's brief, page meta
    // and latest step, normalises the loaded page (default tracks with uuids, transition placement,
    // transitions that do not fit), recalculates the duration and emits opened. A folder that
    // cannot be read leaves the project closed and the folder as it was.
    bool open(const std::filesystem::path& folder);

    // Closes the current project, creates a new project folder below parentFolder (named by the
    // creation time; `name` is only logged) and opens it.
    bool create(const std::filesystem::path& parentFolder, const std::string& name, std::int32_t canvasWidth,
        std::int32_t canvasHeight);

    // Saves a dirty project (keeping no modification time), then empties the page and emits
    // closed. False when that save failed; the project is closed either way.
    bool close();

    // Writes the page when the project is dirty. keepModificationTime leaves the brief's
    // lastModifiedTimeMs alone (repair saves).
    bool save(bool keepModificationTime);

    // A save job of the current page with the revision it shows, for the auto-save worker; empty
    // when nothing is open or nothing changed since the last save.
    std::optional<std::pair<ProjectSaveJob, std::int64_t>> prepareAutoSaveJob();

    // The auto-save worker wrote the job of `generation`: the project is clean unless it was
    // edited after the job was built.
    void markSavedAtRevision(std::int64_t generation);

    // Revision + 1, dirty, stateChanged.
    void markModified();
    // The name shown for the project (the brief's name); marks the project modified when it changed.
    bool setProjectName(const std::string& name);

    // Page duration: the main track's end, or, when overlays may run past it (or the main track
    // is empty), the latest end of any item.
    void recalculateDuration();

    // ---- Page settings and repairs ----

    // Moves the main track so that its first slice starts at 0 (revision and dirty flag, no
    // signal: the caller runs it while opening).
    bool normalizeMainTrackLeadingGap();

    // Makes the main track cover the other tracks: 0 nothing ran past it, 1 short overruns of
    // overlay slices were cut at its end, 2 a blank photo was appended (revision and dirty flag,
    // no signal).
    int materializeSecondaryOverflow(const std::string& blankImage);

    bool setCanvasSize(std::int32_t width, std::int32_t height, std::optional<std::int32_t> frameType = std::nullopt);
    // Frame type of a canvas: its reduced aspect ratio looked up among the standard ones, else 2000.
    static std::int32_t frameTypeFromDimensions(std::int32_t width, std::int32_t height);
    bool setMainVideoEmbeddedAudioMuted(bool muted);
    void setTimelineZoomPxPerMs(double pxPerMs);

    // Copies a file into the project's Asset folder; the copy's path, or "" on failure.
    std::string importAsset(const std::filesystem::path& source);

    // Page head and tail transitions: false without a project or when type and interval are the
    // stored ones.
    bool setHeadTransition(const TransitionModel& transition);
    bool setTailTransition(const TransitionModel& transition);

    // ---- Tracks ----

    std::string addVideoTrack();
    std::string addAudioTrack();
    std::string addSubtitleTrack();
    std::string insertVideoTrackAdjacent(std::string_view refUuid, bool above);
    bool removeVideoTrack(std::string_view uuid);
    bool removeAudioTrack(std::string_view uuid);
    bool removeSubtitleTrack(std::string_view uuid);

    // ---- Video slices: structure ----

    // Onto the main track (lane 0), after every slice starting at or before it.
    void addVideoSlice(const VideoSlice& slice);
    bool addVideoSliceToTrack(std::string_view trackUuid, const VideoSlice& slice);
    bool addPhotoSliceToTrack(std::string_view trackUuid, const VideoSlice& slice);
    bool removeVideoSlice(std::string_view uuid);
    bool removePhotoSlice(std::string_view uuid, int flag = 0);
    bool restoreVideoSliceAt(std::string_view trackUuid, const VideoSlice& slice, int row);
    bool splitSlice(std::string_view uuid, const VideoSlice& left, const VideoSlice& right);
    bool unsplitSlice(std::string_view leftUuid, std::string_view rightUuid, const VideoSlice& whole);
    bool moveVideoSlice(std::string_view trackUuid, int fromRow, int toRow);
    bool reorderVideoTrackByRows(std::string_view trackUuid, const std::vector<int>& rows);
    bool replaceSliceMedia(std::string_view uuid, const SliceMediaReplacement& media,
        const std::optional<VoiceChangeParams>& voiceChange = std::nullopt);
    bool setSliceReverseInfo(std::string_view uuid, const ReverseInfo& info);
    bool setSliceMediaIdentifier(std::string_view uuid, const std::string& identifier);
    bool setVideoSliceLane(std::string_view uuid, std::int32_t lane);
    bool setVideoSliceLanePinned(std::string_view uuid, bool pinned);
    // Page operation without signal (see PageState::shiftTrackSlicesFrom).
    void shiftTrackSlicesFrom(std::string_view trackUuid, std::int64_t fromUs, std::int64_t deltaUs);

    // ---- Video slices: timing ----

    bool trimVideoSlice(std::string_view uuid, std::int64_t beginUs, std::int64_t endUs, std::int64_t displayDurationUs,
        std::optional<std::int64_t> startUs, bool ripple);
    bool setSliceStartTime(std::string_view uuid, std::int64_t startUs);
    bool setSliceDisplayDuration(std::string_view uuid, std::int64_t displayDurationUs);

    // Whether a constant speed would make a main-track slice too long for its place in pro mode
    // without auto ripple (the caller then moves it to an overlay lane first).
    bool speedChangeNeedsPip(std::string_view uuid, double speed) const;
    bool speedChangeOverflowsMainTrack(std::string_view uuid, double speed) const
    {
        return speedChangeNeedsPip(uuid, speed);
    }
    // The same for a speed curve.
    bool curveOverflowsMainTrack(std::string_view uuid, const std::vector<SpeedPoint>& points) const;

    // ---- Video slices: speed ----

    bool setSliceSpeed(std::string_view uuid, double speed);
    bool setSliceCurveSpeed(std::string_view uuid, std::int32_t presetType, const std::vector<SpeedPoint>& points);
    bool clearSliceCurveSpeed(std::string_view uuid);
    bool restoreSliceFlatSpeed(std::string_view uuid, const SliceFlatSpeedState& state);
    bool restoreSliceFlatSpeedState(std::string_view uuid, const SliceFlatSpeedState& state)
    {
        return restoreSliceFlatSpeed(uuid, state);
    }
    bool setSliceFlatSpeed(std::string_view uuid, double speed);
    bool setSliceSpeedValue(std::string_view uuid, double speed) { return setSliceFlatSpeed(uuid, speed); }
    bool setSliceReverse(std::string_view uuid, bool reverse);

    // ---- Video slices: audio ----

    bool setSliceAudio(std::string_view uuid, bool muted, double volume);
    bool setSliceDenoise(std::string_view uuid, bool enabled, std::int32_t level);
    bool setSliceVoiceEffect(std::string_view uuid, std::int32_t effectId);
    // A live edit passes notify false: the values change, the revision and dirty flag do not.
    bool setSliceFade(std::string_view uuid, std::int64_t fadeInUs, std::int64_t fadeOutUs, bool notify);
    bool setSliceAudioFades(std::string_view uuid, std::int64_t fadeInUs, std::int64_t fadeOutUs, bool notify)
    {
        return setSliceFade(uuid, fadeInUs, fadeOutUs, notify);
    }

    // ---- Video slices: look ----

    bool setSliceOpacity(std::string_view uuid, double opacity);
    bool setSliceBlendMode(std::string_view uuid, BlendMode mode);
    bool setSliceBorder(std::string_view uuid, std::int32_t width, std::uint32_t argb);
    bool setSliceBlur(std::string_view uuid, std::int32_t type, double radius, double centerX, double centerY);
    bool setSliceBackground(std::string_view uuid, const BackgroundSnapshot& background);
    bool setSliceChroma(std::string_view uuid, double positionX, double positionY, std::int32_t intColor,
        double intensity, double spill);
    bool clearSliceChroma(std::string_view uuid);
    bool setSliceCutout(std::string_view uuid, const std::string& masksDirectory,
        const std::string& fallbackMasksDirectory, double feather, double expand);
    bool clearSliceCutout(std::string_view uuid);
    bool setSliceCutoutStroke(
        std::string_view uuid, std::int32_t type, double size, double distance, const std::string& hexColor);
    bool clearSliceCutoutStroke(std::string_view uuid);
    bool setSlicePhotoCutout(std::string_view uuid, const PhotoCutoutState& cutout);
    bool clearSlicePhotoCutout(std::string_view uuid);
    bool setSlicePhotoCutoutStroke(std::string_view uuid, const CutoutStrokeState& stroke);
    bool clearSlicePhotoCutoutStroke(std::string_view uuid);
    std::optional<PhotoCutoutState> slicePhotoCutout(std::string_view uuid) const;
    std::optional<CutoutStrokeState> slicePhotoCutoutStroke(std::string_view uuid) const;
    // The mask of the video slice, else of the text item, with this uuid.
    bool setSliceMask(std::string_view uuid, const MaskModel& mask);
    bool setSliceMagnifier(std::string_view uuid, const MagnifierModel& magnifier);
    bool setSliceMosaic(std::string_view uuid, const MosaicModel& mosaic);
    bool setSliceZoom(std::string_view uuid, ZoomType type, float intensity);
    bool setSliceFlip(std::string_view uuid, bool flip);
    bool setSliceMirror(std::string_view uuid, bool mirror);
    bool setSliceScaleMode(std::string_view uuid, std::int32_t mode);
    // The transform of the video slice, else of the text item, with this uuid.
    bool setSliceTransform(std::string_view uuid, const SliceTransform& transform);
    bool setSliceCropRect(std::string_view uuid, const CropRectF& crop);

    // ---- Video slices: effects, transitions, frames, filters, keyframes ----

    bool setSliceFx(std::string_view uuid, const FxParameters& fx);
    bool setSliceAiEffect(std::string_view uuid, const std::optional<AiEffectInfo>& effect);
    bool setSliceAnimatorParameters(std::string_view uuid, const AnimatorParameters& parameters);
    bool setSliceAnimation(std::string_view uuid, const AnimatorParameters& parameters)
    {
        return setSliceAnimatorParameters(uuid, parameters);
    }
    bool setSliceTransition(
        std::string_view uuid, TransitionType type, std::int64_t intervalUs, const std::string& scriptUuid);
    bool setSliceTransitionParams(std::string_view uuid, TransitionType type, std::int64_t intervalUs,
        std::int64_t startOffsetUs, std::int64_t loopLength, float intensity);
    bool setSliceFrameSvgInfo(std::string_view uuid, const FrameSvgInfo& info);
    bool setSliceSvgColorMap(std::string_view uuid, const std::string& colorMapJson);
    bool setSliceMockupOverlay(std::string_view uuid, const std::string& overlayPath, const std::string& underlayPath);
    bool setSliceFilter(std::string_view uuid, const FilterState& filter);
    std::optional<FilterState> sliceFilterRecord(std::string_view uuid) const;
    // Run-time flag: not stored, not a change of the project.
    bool setSliceFilterPreviewDisabled(std::string_view uuid, bool disabled);
    // Video slice, else music item, else text item.
    bool setSliceKeyframeContext(std::string_view uuid, const KeyframeContext& context);
    KeyframeContext* keyframeContextFor(std::string_view uuid);
    const KeyframeContext* keyframeContextFor(std::string_view uuid) const;
    KeyframeContext* keyframeContextOf(std::string_view uuid) { return keyframeContextFor(uuid); }
    const KeyframeContext* keyframeContextOf(std::string_view uuid) const { return keyframeContextFor(uuid); }

    // ---- Music items ----

    void addMusicItem(const MusicItem& item);
    bool addMusicItemToTrack(std::string_view trackUuid, const MusicItem& item);
    bool removeMusicItem(std::string_view uuid);
    bool restoreMusicItemAt(std::string_view trackUuid, const MusicItem& item, int row);
    bool splitMusicItem(std::string_view uuid, const MusicItem& left, const MusicItem& right);
    bool unsplitMusicItem(std::string_view leftUuid, std::string_view rightUuid, const MusicItem& whole);
    bool trimMusicItem(
        std::string_view uuid, std::int64_t startTimeUs, std::int64_t beginUs, std::int64_t sliceDurationUs);
    bool setMusicFade(std::string_view uuid, std::int64_t fadeInUs, std::int64_t fadeOutUs, bool notify);
    bool setMusicVolume(std::string_view uuid, double volume);
    bool setMusicMuted(std::string_view uuid, bool muted);
    bool setMusicDenoise(std::string_view uuid, bool enabled, std::int32_t level);
    bool setMusicVoiceEffect(std::string_view uuid, std::int32_t effectId);
    bool setMusicItemLane(std::string_view uuid, std::int32_t lane);
    bool setMusicItemLanePinned(std::string_view uuid, bool pinned);

    // ---- Subtitle and text items ----

    bool addSubtitleItemToTrack(std::string_view trackUuid, const SubtitleItem& item);
    // Appends the item as it is (lane kept), without recalculation or change notice.
    bool insertSubtitleItem(std::string_view trackUuid, const SubtitleItem& item);
    bool addSubtitleItemKeepingLane(std::string_view trackUuid, const SubtitleItem& item);
    bool addSubtitleItemAsIs(std::string_view trackUuid, const SubtitleItem& item)
    {
        return addSubtitleItemKeepingLane(trackUuid, item);
    }
    // Removes without lane normalisation or duration recalculation.
    bool eraseSubtitleItem(std::string_view uuid);
    bool removeSubtitleItem(std::string_view uuid);
    bool restoreSubtitleItemAt(std::string_view trackUuid, const SubtitleItem& item, int row);
    bool splitSubtitleItem(std::string_view uuid, const SubtitleItem& left, const SubtitleItem& right);
    bool unsplitSubtitleItem(std::string_view leftUuid, std::string_view rightUuid, const SubtitleItem& whole);
    bool trimSubtitleItem(std::string_view uuid, std::int64_t startUs, std::int64_t endUs);
    bool setSubtitleContent(std::string_view uuid, const std::string& text);
    bool setSubtitleWords(std::string_view uuid, const std::vector<WordTiming>& words);
    bool setSubtitleTranslationStale(std::string_view uuid, bool stale);
    bool setSubtitlePosition(std::string_view uuid, double posXNorm, double posYNorm);
    bool setSubtitleGridState(std::string_view uuid, double anchorX, double anchorY, double offsetX, double offsetY,
        std::int32_t gridPosition);
    bool setSubtitleStyle(std::string_view uuid, const SubtitleStyleData& style);
    // Writes the style into an item the caller already found; returns whether anything changed
    // (the caller marks the project).
    static bool setSubtitleStyleOf(SubtitleItem& item, const SubtitleStyleData& style);
    bool setSubtitleCaptionStyle(std::string_view uuid, const SubtitleItem& source);
    bool applySubtitleTemplateStyle(std::string_view uuid, const SubtitleItem& source)
    {
        return setSubtitleCaptionStyle(uuid, source);
    }
    bool setSubtitleWordAnimation(std::string_view uuid, const SubtitleAnimationModel& animation);
    bool setSubtitleAnimatorParameters(std::string_view uuid, const AnimatorParameters& parameters);
    bool setSubtitleAnimation(std::string_view uuid, const AnimatorParameters& parameters)
    {
        return setSubtitleAnimatorParameters(uuid, parameters);
    }
    bool setSubtitleBlendMode(std::string_view uuid, std::int32_t mode);
    bool setSubtitleOpacity(std::string_view uuid, double opacity);
    bool setSubtitleVolume(std::string_view uuid, double volume);
    bool setSubtitleTitleTemplateJson(std::string_view uuid, const std::string& json);
    bool setSubtitleTitleTemplateTexts(std::string_view uuid, const std::vector<std::string>& texts);
    double subtitleOpacity(std::string_view uuid) const;
    double subtitleVolume(std::string_view uuid) const;
    bool setSubtitleItemLane(std::string_view uuid, std::int32_t lane);
    bool setSubtitleItemLanePinned(std::string_view uuid, bool pinned);

    // Gives text items without a title template the font the resolver names for them (family,
    // style); returns how many changed. A font fix-up, not an edit: no revision, no signal.
    using FontResolver = std::function<std::optional<std::pair<std::string, std::string>>(const SubtitleItem&)>;
    int rewriteSubtitleFonts(const FontResolver& resolver);

    // ---- Lookups ----

    VideoSlice* findVideoSlice(std::string_view uuid);
    const VideoSlice* findVideoSlice(std::string_view uuid) const;
    MusicItem* findMusicItem(std::string_view uuid);
    const MusicItem* findMusicItem(std::string_view uuid) const;
    SubtitleItem* findSubtitleItem(std::string_view uuid);
    const SubtitleItem* findSubtitleItem(std::string_view uuid) const;

signals:
    void opened();
    void closed();
    void saved();
    void stateChanged();

private:
    // Where a video slice sits: track index and row.
    struct SliceLocation {
        std::size_t track = 0;
        std::size_t row = 0;
    };
    std::optional<SliceLocation> locateVideoSlice(std::string_view uuid) const;
    VideoTrack* findVideoTrack(std::string_view uuid);
    AudioTrack* findAudioTrack(std::string_view uuid);
    SubtitleTrack* findSubtitleTrack(std::string_view uuid);
    // The named subtitle track (null when unknown), or for "" the first one, made when missing.
    SubtitleTrack* subtitleTrackForInsert(std::string_view trackUuid);

    // Runs `write` on the video slice with this uuid and marks the project. An empty uuid fails
    // silently; an unknown one logs "<tag>: uuid not found [<uuid>]" when tag is not null.
    bool editSlice(std::string_view uuid, const char* tag, const std::function<void(VideoSlice&)>& write);
    bool editMusic(std::string_view uuid, const std::function<void(MusicItem&)>& write);
    // Runs `write` (which reports whether it changed anything) on the text item; marks only on a
    // change. True when the item exists.
    bool editSubtitleIfChanged(std::string_view uuid, const std::function<bool(SubtitleItem&)>& write);

    bool isOnMainTrack(std::string_view sliceUuid) const;
    // How much longer the main-track slice at `row` may become behind it in the current mode;
    // nullopt when there is no limit.
    std::optional<std::int64_t> mainTrackRoomBehind(std::size_t row) const;
    // Gives the main track the length change of the slice at `row` (old end anchorUs).
    void rippleMainTrackLength(std::size_t row, std::int64_t anchorUs, std::int64_t deltaUs);
    // Writes a new timeline length into a speed-changed slice and ripples the main track; returns
    // the number of other main-track slices that moved.
    int applySpeedLength(std::string_view uuid, std::int64_t newLengthUs);
    bool speedGrowthFits(std::string_view uuid, std::int64_t newLengthUs) const;
    bool applyConstantSpeed(std::string_view uuid, double speed);
    void finishSpeedEdit(std::string_view uuid, const char* tag);
    // Clamps or clears main-track transitions that no longer fit their junction.
    void revalidateMainTransitions();

    void normalizeLoadedPage();
    bool writeLatestState(bool keepModificationTime);
    void resetToClosed();

    ProjectFileManager m_files;
    PageState m_page;
    bool m_open = false;
    bool m_dirty = false;
    std::int64_t m_revision = 0;
    bool m_extendBlocked = false;
};

} // namespace kx
