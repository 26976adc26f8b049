#include "session/SessionRepairs.h"

#include "core/media/MediaSourceReader.h"
#include "project/assets/ImportAsset.h"
#include "project/project/Project.h"
#include "project/storage/ProjectFolders.h"
#include "utils/Paths.h"

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kx {

namespace {

// UTF-8 with "/" separators.
std::string genericUtf8(const std::filesystem::path& p)
{
    std::string s = pathToUtf8(p);
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

bool isVideo(const VideoSlice& s)
{
    return s.mediaInfo.type == media_type::Video;
}

void forEachVideoSlice(PageState& page, const std::function<void(VideoSlice&)>& fn)
{
    for (VideoTrack& t : page.videoTracks)
        for (VideoSlice& s : t.items)
            if (isVideo(s))
                fn(s);
}

// Marks the project modified and writes it keeping the modification time; warns on failure.
void repairSave(Project& project, const char* failureMessage)
{
    project.markModified();
    if (!project.save(true))
        spdlog::warn("{}", failureMessage);
}

// A regular file that exists; a file-system error counts as missing.
bool fileExists(const std::string& utf8)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(utf8ToPath(utf8), ec) && !ec;
}

bool endsWithNoCase(const std::string& s, const std::string& suffix)
{
    if (s.size() < suffix.size())
        return false;
    for (std::size_t i = 0; i < suffix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - suffix.size() + i]))
            != std::tolower(static_cast<unsigned char>(suffix[i])))
            return false;
    return true;
}

// Opens each media path at most once per step; nullopt for a file that does not open.
class ProbeCache {
public:
    explicit ProbeCache(const char* tag)
        : m_tag(tag)
    {
    }
    const MediaSourceReader* open(const std::string& path)
    {
        auto it = m_readers.find(path);
        if (it == m_readers.end()) {
            auto reader = std::make_unique<MediaSourceReader>();
            if (reader->open(path) != 0) {
                spdlog::warn("{}: open failed for '{}' (skipped)", m_tag, stripBaseDirPrefix(path));
                reader.reset();
            } else {
                ++probed;
            }
            it = m_readers.emplace(path, std::move(reader)).first;
        }
        return it->second.get();
    }
    int probed = 0;

private:
    const char* m_tag;
    std::unordered_map<std::string, std::unique_ptr<MediaSourceReader>> m_readers;
};

bool healStagingFilterPaths(Project& project)
{
    const std::string base = genericUtf8(project.directory());
    bool changed = false;
    for (VideoTrack& t : project.currentState().videoTracks)
        for (VideoSlice& s : t.items) {
            if (!s.filter || s.filter->path.empty())
                continue;
            const std::string& old = s.filter->path;
            const auto staging = old.find(".import_staging_");
            if (staging == std::string::npos)
                continue;
            const auto filters = old.find("/Filters/", staging);
            if (filters == std::string::npos)
                continue;
            const std::string healed = base + "/" + old.substr(filters + 1);
            spdlog::warn("EditorSession::openProject: healing stale staging filter path '{}' -> '{}'", old, healed);
            s.filter->path = healed;
            changed = true;
        }
    if (changed)
        repairSave(project, "EditorSession::openProject: filter-path heal save failed; will retry on next open");
    return changed;
}

bool repairPlaceholdersAndRotation(Project& project)
{
    PageState& page = project.currentState();
    const std::filesystem::path assetDir = projectAssetDir(project.directory());
    const std::string assetPrefix = genericUtf8(assetDir);

    std::vector<std::string> stale;
    std::set<std::string> seen;
    forEachVideoSlice(page, [&](VideoSlice& s) {
        const std::string& p = s.mediaInfo.imagePath;
        if (p.empty() || p.rfind(assetPrefix, 0) == 0 || !fileExists(p) || !seen.insert(p).second)
            return;
        stale.push_back(p);
    });
    std::vector<QFuture<std::string>> copies;
    for (const std::string& p : stale)
        copies.push_back(QtConcurrent::run([p, assetDir] { return importAssetTo(utf8ToPath(p), assetDir); }));
    std::unordered_map<std::string, std::string> moved;
    for (std::size_t i = 0; i < stale.size(); ++i) {
        const std::string result = copies[i].result();
        if (result.empty()) {
            spdlog::warn("EditorSession::openProject: repair copy failed src={}", stripBaseDirPrefix(stale[i]));
            continue;
        }
        spdlog::info("EditorSession::openProject: repaired stale placeholder src={} -> {}",
            stripBaseDirPrefix(stale[i]), stripBaseDirPrefix(result));
        moved.emplace(stale[i], result);
    }
    bool changed = false;
    forEachVideoSlice(page, [&](VideoSlice& s) {
        const auto it = moved.find(s.mediaInfo.imagePath);
        if (it != moved.end()) {
            s.mediaInfo.imagePath = it->second;
            changed = true;
        }
    });

    std::vector<std::string> unrotated;
    seen.clear();
    forEachVideoSlice(page, [&](VideoSlice& s) {
        if (s.rotation == 0 && !s.mediaInfo.imagePath.empty() && seen.insert(s.mediaInfo.imagePath).second)
            unrotated.push_back(s.mediaInfo.imagePath);
    });
    std::vector<QFuture<int>> probes;
    for (const std::string& p : unrotated)
        probes.push_back(QtConcurrent::run([p] {
            MediaSourceReader reader;
            if (reader.open(p) != 0)
                return 0;
            const MediaSourceReader::Info info = reader.info();
            return info.hasVideo ? static_cast<int>(info.rotationDeg) : 0;
        }));
    std::unordered_map<std::string, int> degrees;
    for (std::size_t i = 0; i < unrotated.size(); ++i)
        if (const int d = probes[i].result(); d != 0)
            degrees.emplace(unrotated[i], d);
    forEachVideoSlice(page, [&](VideoSlice& s) {
        if (s.rotation != 0)
            return;
        const auto it = degrees.find(s.mediaInfo.imagePath);
        if (it == degrees.end())
            return;
        s.rotation = it->second / 90;
        spdlog::info("EditorSession::openProject: back-filled rotation90Step uuid={} rotation={}° (step={})", s.uuid,
            it->second, s.rotation);
        changed = true;
    });
    if (changed)
        repairSave(project, "EditorSession::openProject: repair save failed; repair will repeat next open");
    return changed;
}

bool probeGop(Project& project)
{
    ProbeCache cache("openProject.gop-probe");
    int backfilled = 0;
    forEachVideoSlice(project.currentState(), [&](VideoSlice& s) {
        if (s.mediaInfo.gopUs > 0 || s.mediaInfo.imagePath.empty())
            return;
        const MediaSourceReader* r = cache.open(s.mediaInfo.imagePath);
        const std::int64_t gop = r ? r->gopUs() : 0;
        if (gop > 0) {
            s.mediaInfo.gopUs = gop;
            ++backfilled;
        }
    });
    if (backfilled > 0) {
        repairSave(project, "openProject.gop-probe: save failed; backfill will repeat next open");
        spdlog::info("openProject.gop-probe: probed={} backfilled={}", cache.probed, backfilled);
    }
    return backfilled > 0;
}

bool probeAudio(Project& project)
{
    int probed = 0;
    int backfilled = 0;
    std::set<std::string> done;
    for (VideoTrack& t : project.currentState().videoTracks)
        for (VideoSlice& s : t.items) {
            const std::string path = s.mediaInfo.imagePath;
            if (!isVideo(s) || s.mediaInfo.hasAudio || path.empty() || !done.insert(path).second)
                continue;
            MediaSourceReader reader;
            if (reader.open(path) != 0) {
                spdlog::warn("openProject.audio-probe: probe.open failed for '{}' (skipped)", stripBaseDirPrefix(path));
                continue;
            }
            ++probed;
            if (!reader.info().hasAudio)
                continue;
            // Only this track; slices of the same file on other tracks follow on the next open.
            for (VideoSlice& other : t.items)
                if (isVideo(other) && other.mediaInfo.imagePath == path && !other.mediaInfo.hasAudio) {
                    other.mediaInfo.hasAudio = true;
                    ++backfilled;
                }
        }
    if (backfilled > 0)
        repairSave(project, "openProject.audio-probe: save failed; backfill will repeat next open");
    if (probed > 0)
        spdlog::info("openProject.audio-probe: probed={} backfilled={}", probed, backfilled);
    return backfilled > 0;
}

bool probeFrameRate(Project& project)
{
    ProbeCache cache("openProject.fps-probe");
    int backfilled = 0;
    forEachVideoSlice(project.currentState(), [&](VideoSlice& s) {
        if (s.mediaInfo.fps > 0 || s.mediaInfo.imagePath.empty())
            return;
        const MediaSourceReader* r = cache.open(s.mediaInfo.imagePath);
        const double fps = r ? r->info().fps : 0.0;
        if (fps > 0) {
            s.mediaInfo.fps = fps;
            ++backfilled;
        }
    });
    if (backfilled >= 1) {
        repairSave(project, "openProject.fps-probe: save failed; backfill will repeat next open");
        spdlog::info("openProject.fps-probe: probed={} backfilled={}", cache.probed, backfilled);
    }
    return backfilled > 0;
}

bool probeGifs(Project& project)
{
    ProbeCache cache("openProject.gif-probe");
    int backfilled = 0;
    bool filled = false;
    forEachVideoSlice(project.currentState(), [&](VideoSlice& s) {
        const std::string& path = s.mediaInfo.imagePath;
        if (path.size() < 4 || !endsWithNoCase(path, ".gif"))
            return;
        if (s.mediaInfo.durationUs <= 0) {
            const MediaSourceReader* r = cache.open(path);
            const std::int64_t d = r ? r->info().durationUs : 0;
            if (d <= 0)
                return;
            s.mediaInfo.durationUs = d;
            filled = true;
        }
        if (!s.mediaInfo.isGif && s.displayDurationUs > s.mediaInfo.durationUs) {
            s.displayDurationUs = s.mediaInfo.durationUs;
            s.durationUsWithSpeed = s.mediaInfo.durationUs;
            ++backfilled;
        }
    });
    if (backfilled > 0) {
        repairSave(project, "openProject.gif-probe: save failed; backfill will repeat next open");
        spdlog::info("openProject.gif-probe: backfilled={}", backfilled);
    }
    return backfilled > 0 || filled;
}

} // namespace

bool runEarlyOpenRepairs(Project& project, const OpenRepairOptions& options)
{
    bool changed = healStagingFilterPaths(project);
    if (project.normalizeMainTrackLeadingGap()) {
        changed = true;
        spdlog::info("EditorSession::openProject: normalized main-track leading gap to t=0");
        if (!project.save(true))
            spdlog::warn("EditorSession::openProject: leading-gap save failed; normalisation will repeat next open");
    }
    if (!options.subTrackExtensionEnabled) {
        if (const int fix = project.materializeSecondaryOverflow(project.blankImagePath); fix != 0) {
            changed = true;
            spdlog::info(
                "EditorSession::openProject: Sub-Track Extension off, materialized secondary overflow (fix={})", fix);
            if (!project.save(true))
                spdlog::warn("EditorSession::openProject: overflow-fix save failed; it will repeat next open");
        }
    }
    return changed;
}

bool runLateOpenRepairs(Project& project)
{
    bool changed = repairPlaceholdersAndRotation(project);
    changed = probeGop(project) || changed;
    changed = probeAudio(project) || changed;
    changed = probeFrameRate(project) || changed;
    changed = probeGifs(project) || changed;
    return changed;
}

} // namespace kx
