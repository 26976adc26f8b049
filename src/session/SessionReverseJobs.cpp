#include "session/SessionReverseJobs.h"

#include "editor/commands/SliceTimingCommands.h"
#include "project/model/MediaInfo.h"
#include "project/model/Tracks.h"
#include "project/model/VideoSlice.h"
#include "project/project/Project.h"
#include "reverse/ReverseManager.h"
#include "session/BodyFxEvictions.h"
#include "session/EditorSession.h"
#include "session/EffectsController.h"
#include "session/PlaybackController.h"

#include <QMetaObject>
#include <QPointer>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

namespace kx {

namespace {

QString utf8Path(const std::filesystem::path& p)
{
    const std::u8string s = p.u8string();
    return QString::fromUtf8(reinterpret_cast<const char*>(s.data()), static_cast<qsizetype>(s.size()));
}

bool waitsForSource(const VideoSlice& s, const std::string& source)
{
    return s.isReverse && s.mediaType() == media_type::Video && s.mediaInfo.imagePath == source;
}

} // namespace

SessionReverseJobs::SessionReverseJobs(EditorSession* session, EffectsController* effects, QObject* parent)
    : QObject(parent)
    , m_session(session)
    , m_effects(effects)
{
}

SessionReverseJobs::~SessionReverseJobs()
{
    tearDown();
}

bool SessionReverseJobs::wireForOpenProject()
{
    reverse::ReverseManager* manager = m_session->reverseManager();
    if (!manager || !m_session->hasProject())
        return false;
    if (manager->isRunning())
        manager->stop();
    const std::filesystem::path base = m_session->project()->directory() / "Reversed";
    std::error_code ec;
    std::filesystem::create_directories(base, ec);

    // The callbacks run on the manager's worker: each posts its work to this object's thread.
    QPointer<SessionReverseJobs> self(this);
    manager->setOnStarted([self](const std::string&, const reverse::ReverseEntry& entry) {
        const QString path = QString::fromStdString(entry.originalAbsPath);
        QMetaObject::invokeMethod(
            self, [self, path] { emit self->jobStarted(path); }, Qt::QueuedConnection);
    });
    manager->setOnProgress([self, manager](const std::string& hash, const reverse::ReverseEncodeProgress& progress) {
        int percent = 0;
        if (progress.totalUs > 0)
            percent = static_cast<int>(std::clamp<std::int64_t>(progress.doneUs * 100 / progress.totalUs, 0, 100));
        const auto entry = manager->lookup(hash);
        const QString path = entry ? QString::fromStdString(entry->originalAbsPath) : QString();
        QMetaObject::invokeMethod(
            self, [self, path, percent] { emit self->jobProgress(path, percent); }, Qt::QueuedConnection);
    });
    manager->setOnReady([self, base](const std::string&, const reverse::ReverseEntry& entry) {
        const QString path = QString::fromStdString(entry.originalAbsPath);
        const QString reversed = utf8Path(base / std::filesystem::u8path(entry.reversedRelPath));
        const std::int64_t duration = entry.sourceDurationUs;
        QMetaObject::invokeMethod(
            self,
            [self, path, reversed, duration] {
                self->applyReady(path, reversed, duration);
                emit self->jobProgress(path, 100);
                emit self->jobFinished(path, true);
            },
            Qt::QueuedConnection);
    });
    manager->setOnFailed([self](const std::string&, const reverse::ReverseEntry& entry, reverse::ReverseResult result) {
        const QString path = QString::fromStdString(entry.originalAbsPath);
        const bool cancelled = result == reverse::ReverseResult::Cancelled;
        QMetaObject::invokeMethod(
            self,
            [self, path, cancelled] {
                // Cancelled or failed for good: the slices waiting for the copy play forward again.
                if (!cancelled)
                    spdlog::warn("EditorSession: reverse bake failed for '{}'", path.toStdString());
                self->revertWaiting(path);
                emit self->jobFinished(path, false);
            },
            Qt::QueuedConnection);
    });

    const std::u8string baseU8 = base.u8string();
    if (!manager->start(base)) {
        spdlog::warn("EditorSession::wireReverseManagerForOpenProject: ReverseManager::start('{}') failed; reversed "
                     "clips will not bake",
            std::string(baseU8.begin(), baseU8.end()));
        m_wired = false;
        return false;
    }
    m_wired = true;
    for (const VideoTrack& t : m_session->project()->currentState().videoTracks)
        for (const VideoSlice& s : t.items)
            if (s.isReverse && !s.reverseInfo.isValid() && s.mediaType() == media_type::Video
                && !s.mediaInfo.imagePath.empty())
                manager->enqueue(s.mediaInfo.imagePath);
    spdlog::info("EditorSession: reverse-bake backend wired (baseDir='{}')", std::string(baseU8.begin(), baseU8.end()));
    return true;
}

void SessionReverseJobs::followOpenedProject()
{
    tearDown();
    if (!m_session->hasProject())
        return;
    for (const VideoTrack& t : m_session->project()->currentState().videoTracks)
        for (const VideoSlice& s : t.items)
            if (s.isReverse && !s.reverseInfo.isValid() && s.mediaType() == media_type::Video
                && !s.mediaInfo.imagePath.empty()) {
                wireForOpenProject();
                return;
            }
}

void SessionReverseJobs::tearDown()
{
    if (!m_wired)
        return;
    m_wired = false;
    if (reverse::ReverseManager* manager = m_session->reverseManager()) {
        manager->setOnStarted({});
        manager->setOnReady({});
        manager->setOnFailed({});
        manager->setOnProgress({});
        manager->stop();
        spdlog::info("EditorSession: reverse-bake backend torn down");
    }
}

void SessionReverseJobs::cancel(const QString& sourcePath)
{
    reverse::ReverseManager* manager = m_session->reverseManager();
    if (!manager)
        return;
    const auto entry = manager->lookupByOriginalPath(sourcePath.toStdString());
    if (entry && manager->cancel(entry->sourceHash))
        spdlog::info("EditorSession::cancelReverseJob: cancelled bake for '{}'", sourcePath.toStdString());
}

int SessionReverseJobs::applyReady(const QString& sourcePathQ, const QString& reversedPath, std::int64_t durationUs)
{
    if (!m_session->hasProject())
        return 0;
    const std::string source = sourcePathQ.toStdString();
    std::vector<std::pair<std::string, ReverseInfo>> updates;
    for (const VideoTrack& t : m_session->project()->currentState().videoTracks)
        for (const VideoSlice& s : t.items) {
            if (!waitsForSource(s, source))
                continue;
            // The AI-effect frames cached for what the slice showed so far are dropped: the
            // renderers key them by the decoded path, which is about to change.
            if (s.hasAiEffect())
                requestBodyFxEvictionsForSlice(s);
            ReverseInfo info;
            info.valid = true;
            info.mediaInfo = s.mediaInfo;
            info.mediaInfo.type = media_type::Video;
            info.mediaInfo.imagePath = reversedPath.toStdString();
            info.mediaInfo.durationUs = durationUs;
            const std::int64_t d = durationUs > 0 ? durationUs : s.mediaInfo.durationUs;
            const std::int64_t b = s.beginUs;
            const std::int64_t l
                = s.endUs > s.beginUs ? s.endUs - s.beginUs : std::max<std::int64_t>(0, s.mediaInfo.durationUs - b);
            info.startUs = std::max<std::int64_t>(0, d - b - l);
            info.durationUs = l;
            updates.emplace_back(s.uuid, std::move(info));
        }
    for (const auto& [uuid, info] : updates)
        m_session->project()->setSliceReverseInfo(uuid, info);
    if (!updates.empty()) {
        spdlog::info("EditorSession: applied reverseInfo to {} clip(s) for source '{}' (reversed='{}')", updates.size(),
            source, reversedPath.toStdString());
        m_session->rebuildCompositionSnapshot();
        if (PlaybackController* playback = m_session->playbackController()) {
            playback->reseekPreviewAt(m_session->playheadMs());
            playback->nudgePreviewOnNextFrame(reversedPath);
        }
        for (const auto& entry : updates)
            m_effects->emitItemChanged(entry.first);
    }
    return static_cast<int>(updates.size());
}

int SessionReverseJobs::revertWaiting(const QString& sourcePathQ)
{
    if (!m_session->hasProject())
        return 0;
    const std::string source = sourcePathQ.toStdString();
    std::vector<std::string> uuids;
    for (const VideoTrack& t : m_session->project()->currentState().videoTracks)
        for (const VideoSlice& s : t.items)
            if (waitsForSource(s, source) && !s.reverseInfo.isValid())
                uuids.push_back(s.uuid);
    if (uuids.empty())
        return 0;
    const bool macro = uuids.size() >= 2 && !m_session->isInMacro();
    if (macro)
        m_session->beginMacro(QStringLiteral("Cancel reverse"));
    for (const std::string& uuid : uuids)
        m_effects->pushSliceFlagCommand(uuid, static_cast<int>(SliceFlagKind::Reverse), 1, 0);
    if (macro)
        m_session->endMacro();
    spdlog::info(
        "EditorSession: reverted {} clip(s) to forward after cancelled reverse bake for '{}'", uuids.size(), source);
    return static_cast<int>(uuids.size());
}

} // namespace kx
