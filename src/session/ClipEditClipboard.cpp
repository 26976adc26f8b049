// Copy and paste of one item through the controller's in-memory clipboard, across projects.
#include "session/ClipEditController.h"

#include "editor/CommandStack.h"
#include "project/project/Project.h"
#include "project/storage/ClipAssetMigration.h"
#include "project/storage/MusicItemJson.h"
#include "project/storage/ProjectFolders.h"
#include "project/storage/SubtitleItemJson.h"
#include "project/storage/Uuid.h"
#include "project/storage/VideoSliceJson.h"
#include "session/EditorSession.h"
#include "session/PinManager.h"
#include "session/detail/ImportHelpers.h"
#include "utils/Paths.h"
#include "utils/json/ProjectPaths.h"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace kx {
namespace fs = std::filesystem;
namespace {

// Two spellings of one folder (a link, "..", a trailing separator) name the same project.
bool sameProjectFolder(const fs::path& a, const fs::path& b)
{
    std::error_code ec1;
    std::error_code ec2;
    const fs::path ca = fs::weakly_canonical(a, ec1);
    const fs::path cb = fs::weakly_canonical(b, ec2);
    if (ec1 || ec2)
        return a.lexically_normal() == b.lexically_normal();
    return ca == cb;
}

void collectProjectPaths(const nlohmann::json& v, std::vector<std::string>& out)
{
    if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        if (s.rfind(kProjectPathPrefix, 0) == 0)
            out.push_back(s);
    } else if (v.is_object() || v.is_array()) {
        for (const nlohmann::json& child : v)
            collectProjectPaths(child, out);
    }
}

// How many files inside the source project that the item names are gone.
template <typename Item> int missingProjectAssets(const Item& item, const fs::path& sourceDir)
{
    nlohmann::json doc;
    const std::string base = genericUtf8(sourceDir);
    {
        ScopedPathBaseDir scope(base);
        to_json(doc, item);
    }
    std::vector<std::string> paths;
    collectProjectPaths(doc, paths);
    int missing = 0;
    for (const std::string& stored : paths) {
        std::error_code ec;
        if (!fs::is_regular_file(utf8ToPath(resolveProjectPath(stored, base)), ec))
            ++missing;
    }
    return missing;
}

const VideoSlice* findSliceWithTrack(const PageState& page, const std::string& uuid, std::string& trackUuid)
{
    for (const VideoTrack& t : page.videoTracks)
        for (const VideoSlice& s : t.items)
            if (s.uuid == uuid) {
                trackUuid = t.uuid;
                return &s;
            }
    return nullptr;
}

} // namespace

void ClipEditController::setClipboard(Clipboard value)
{
    m_clipboard = std::move(value);
    m_clipboardSourceDir = m_session->hasProject() ? pathToUtf8(m_session->project()->directory()) : std::string();
    emit m_session->clipboardChanged();
}

bool ClipEditController::copyClip(const QString& clipId)
{
    if (!m_session->hasProject() || clipId.isEmpty())
        return false;
    const std::string uuid = clipId.toStdString();
    if (isClipLocked(clipId)) {
        spdlog::warn("copyClip: '{}' is locked", uuid);
        return false;
    }
    if (const MusicItem* m = m_session->findMusicItem(uuid)) {
        setClipboard(*m);
        spdlog::info("copyClip: music uuid={}", uuid);
        return true;
    }
    if (const SubtitleItem* t = m_session->findSubtitleItem(uuid)) {
        setClipboard(*t);
        spdlog::info("copyClip: subtitle uuid={}", uuid);
        return true;
    }
    const PageState& page = m_session->project()->currentState();
    std::string trackUuid;
    const VideoSlice* s = findSliceWithTrack(page, uuid, trackUuid);
    if (s && s->mediaInfo.type != media_type::Magnifier && s->mediaInfo.type != media_type::Mosaic) {
        const bool mainTrack = trackUuid == page.videoTracks.front().uuid;
        setClipboard(ClipboardClip { *s, mainTrack });
        spdlog::info("copyClip: uuid={} mainTrack={}", uuid, mainTrack);
        return true;
    }
    spdlog::debug("copyClip: '{}' is not a copyable video/photo slice", uuid);
    return false;
}

bool ClipEditController::pasteClipAtPlayhead()
{
    if (!m_session->hasProject() || !clipboardHasItem()) {
        spdlog::debug("pasteClipAtPlayhead: nothing to paste");
        return false;
    }
    const PageState& page = m_session->project()->currentState();
    if (page.videoTracks.empty() || page.videoTracks.front().items.empty()) {
        spdlog::debug("pasteClipAtPlayhead: empty timeline");
        return false;
    }
    // The paste works on its own copy: a later copy must not change the item under it.
    const Clipboard entry = m_clipboard;
    if (const auto* v = std::get_if<ClipboardClip>(&entry))
        return pasteVideoClip(*v);
    if (const auto* m = std::get_if<MusicItem>(&entry))
        return pasteMusicClip(*m);
    return pasteSubtitleClip(std::get<SubtitleItem>(entry));
}

template <typename Item> std::optional<Item> ClipEditController::adoptIntoProject(const Item& item)
{
    const fs::path source = utf8ToPath(m_clipboardSourceDir);
    const fs::path dest = m_session->project()->directory();
    if (m_clipboardSourceDir.empty() || sameProjectFolder(source, dest))
        return item;
    spdlog::info("paste: migrating clip assets from '{}'", m_clipboardSourceDir);
    // A half-pasted item would point at media that never arrived: refuse before copying anything.
    const int missing = missingProjectAssets(item, source);
    if (missing > 0) {
        spdlog::warn("migrateClipToProject: {} asset(s) could not be copied", missing);
        return std::nullopt;
    }
    return migrateClipToProject(item, source, dest);
}

bool ClipEditController::pasteMusicClip(const MusicItem& item)
{
    const auto adopted = adoptIntoProject(item);
    if (!adopted)
        return false;
    PageState& page = m_session->project()->currentState();
    page.ensureDefaultTracks();
    if (page.audioTracks.empty()) {
        spdlog::error("pasteMusicClip: audioTracks empty after ensureDefaultTracks");
        return false;
    }
    const std::string target = page.audioTracks.front().uuid;
    const std::int64_t start = m_session->playheadUs();
    const int lane = session_detail::findFreeLaneAbove(
        page.audioTracks, target, std::string(), -1, start, start + adopted->sliceDurationUs);
    MusicItem pasted = *adopted;
    pasted.uuid = session_detail::newLowerUuid();
    pasted.startTimeUs = start;
    pasted.laneIndex = lane;
    pasted.lanePinned = true;
    setSectionPin(pasted, PinManager::computePinWithinMain(page.videoTracks.front(), start, 0, false));
    pushMusicInsert(target, pasted);
    spdlog::info("pasteMusicClip: uuid={} startUs={} lane={}", pasted.uuid, start, lane);
    return true;
}

bool ClipEditController::pasteSubtitleClip(const SubtitleItem& item)
{
    {
        const PageState& page = m_session->project()->currentState();
        if (page.subtitleTracks.empty() || page.subtitleTracks.front().uuid.empty()) {
            spdlog::error("pasteSubtitleClip: no addressable subtitle track");
            return false;
        }
    }
    const auto adopted = adoptIntoProject(item);
    if (!adopted)
        return false;
    const PageState& page = m_session->project()->currentState();
    const std::string target = page.subtitleTracks.front().uuid;
    const std::int64_t start = m_session->playheadUs();
    const std::int64_t length = adopted->endTimeUs - adopted->startTimeUs;
    const int lane
        = session_detail::findFreeLaneAbove(page.subtitleTracks, target, std::string(), -1, start, start + length);
    SubtitleItem pasted = *adopted;
    pasted.uuid = session_detail::newLowerUuid();
    pasted.startTimeUs = start;
    pasted.endTimeUs = start + length;
    pasted.laneIndex = lane;
    pasted.lanePinned = true;
    setSectionPin(pasted, PinManager::computePinWithinMain(page.videoTracks.front(), start, length, true));
    pushSubtitleInsert(target, pasted);
    spdlog::info("pasteSubtitleClip: uuid={} startUs={} lane={}", pasted.uuid, start, lane);
    return true;
}

std::string ClipEditController::pasteTargetTrackUuid(bool mainTrack)
{
    const auto& tracks = m_session->project()->currentState().videoTracks;
    if (mainTrack)
        return tracks.front().uuid;
    if (tracks.size() < 2)
        return addVideoTrack().toStdString();
    return tracks[1].uuid;
}

VideoSlice ClipEditController::makePastedSlice(
    const VideoSlice& adopted, const std::string& trackUuid, bool mainTrack) const
{
    const PageState& page = m_session->project()->currentState();
    const VideoTrack& main = page.videoTracks.front();
    const std::int64_t playhead = m_session->playheadUs();
    std::int64_t t = playhead;
    if (mainTrack) {
        bool inside = false;
        std::int64_t mainEnd = 0;
        for (const VideoSlice& s : main.items) {
            const std::int64_t start = s.startTimeUs;
            const std::int64_t end = start + s.displayDurationUs;
            mainEnd = std::max(mainEnd, end);
            if (inside || !(start < playhead && playhead < end))
                continue;
            inside = true;
            if (s.isGap || s.mediaInfo.type == media_type::Blank)
                t = (playhead - start < end - playhead) ? start : end;
            else
                t = end;
        }
        if (!inside)
            t = playhead > mainEnd ? mainEnd : std::max<std::int64_t>(0, playhead);
    }
    VideoSlice slice = adopted;
    slice.uuid = session_detail::newLowerUuid();
    slice.startTimeUs = t;
    if (!mainTrack) {
        slice.laneIndex = session_detail::findFreeLaneAbove(
            page.videoTracks, trackUuid, std::string(), -1, t, t + slice.displayDurationUs);
        slice.lanePinned = true;
        setSectionPin(slice,
            PinManager::computePinWithinMain(
                main, t, slice.displayDurationUs, slice.mediaInfo.type != media_type::Video));
    }
    givePhotoCopyOwnPreview(slice);
    return slice;
}

bool ClipEditController::pasteVideoClip(const ClipboardClip& entry)
{
    const auto adopted = adoptIntoProject(entry.slice);
    if (!adopted)
        return false;
    const bool openMacro
        = !entry.mainTrack && !m_session->isInMacro() && m_session->project()->currentState().videoTracks.size() < 2;
    if (openMacro)
        m_session->beginMacro(QStringLiteral("Paste clip"));
    const std::string target = pasteTargetTrackUuid(entry.mainTrack);
    const VideoSlice slice = makePastedSlice(*adopted, target, entry.mainTrack);
    if (entry.mainTrack)
        pushMainSliceInsert(target, slice, slice.startTimeUs, "pasteClipAtPlayhead", true);
    else
        pushOverlaySliceInsert(target, slice, true);
    if (openMacro)
        m_session->endMacro();
    emit m_session->undoStateChanged();
    spdlog::info("pasteClipAtPlayhead: uuid={} track={} mainTrack={} startUs={}", slice.uuid, target, entry.mainTrack,
        slice.startTimeUs);
    return true;
}

} // namespace kx
