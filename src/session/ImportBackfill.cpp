// Media facts repaired or looked up after an import: the audio flag of a video slice recorded as
// silent, the media identifier (SHA-256 of the source file, computed in the background), the
// placeholder's first-frame content hash and the photo visible at a time.

#include "session/ImportController.h"

#include "av/FormatInput.h"
#include "project/project/Project.h"
#include "project/storage/ClipAssetMigration.h"
#include "session/EditorSession.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <spdlog/spdlog.h>

namespace kx {

void ImportController::ensureSliceAudioProbed(const QString& sliceUuid)
{
    Project* project = openProject();
    if (!project || sliceUuid.isEmpty())
        return;
    int row = -1;
    VideoTrack* track = EditorSession::findVideoSliceTrack(project->currentState(), sliceUuid.toStdString(), {}, &row);
    if (!track)
        return;
    VideoSlice& s = track->items[static_cast<std::size_t>(row)];
    if (s.mediaInfo.type != media_type::Video || s.mediaInfo.hasAudio || s.mediaInfo.imagePath.empty())
        return;
    FormatInput input(s.mediaInfo.imagePath);
    if (input.open() != 0) {
        spdlog::warn("ensureSliceAudioProbed: probe.open failed '{}'", s.mediaInfo.imagePath);
        return;
    }
    if (input.audioStream < 0)
        return;
    s.mediaInfo.hasAudio = true;
    emit project->stateChanged();
    emit m_session->clipChanged(m_session->currentPageId(), row, -1, QString::fromStdString(track->uuid));
    spdlog::info("ensureSliceAudioProbed: backfilled hasAudio=true for uuid='{}'", sliceUuid.toStdString());
}

void ImportController::scheduleMediaIdentifier(const QString& sliceUuid, const QString& path)
{
    QPointer<ImportController> guard(this);
    const std::uint64_t generation = m_projectGeneration;
    (void)QtConcurrent::run(QThreadPool::globalInstance(), [guard, generation, sliceUuid, path] {
        const std::string digest = fileSha256Hex(path);
        if (digest.empty())
            return;
        // The guard is read on the GUI thread only, where the controller lives and dies.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, generation, sliceUuid, digest] {
                if (!guard || generation != guard->m_projectGeneration)
                    return;
                if (Project* project = guard->openProject())
                    project->setSliceMediaIdentifier(sliceUuid.toStdString(), digest);
            },
            Qt::QueuedConnection);
    });
}

void ImportController::backfillMediaIdentifiers()
{
    const PageState* p = page();
    if (!p)
        return;
    for (const VideoTrack& t : p->videoTracks)
        for (const VideoSlice& s : t.items)
            if (s.mediaInfo.mediaIdentifier.empty() && !s.mediaInfo.imagePath.empty() && !s.isGap
                && s.mediaInfo.type != media_type::Blank)
                scheduleMediaIdentifier(QString::fromStdString(s.uuid), QString::fromStdString(s.mediaInfo.imagePath));
}

QString ImportController::placeholderHeroContentHash(const QString& placeholderUuid) const
{
    if (placeholderUuid.isEmpty())
        return {};
    return m_placeholderHeroHashes.value(placeholderUuid);
}

void ImportController::setPlaceholderHeroContentHash(const QString& placeholderUuid, const QString& hash)
{
    if (!placeholderUuid.isEmpty())
        m_placeholderHeroHashes.insert(placeholderUuid, hash);
}

QString ImportController::activePhotoAssetPathAt(qint64 timeMs) const
{
    if (!openProject())
        return {};
    const std::int64_t t = timeMs * 1000;
    for (const VideoSlice* s : m_session->videoSlicesOfType(media_type::Photo))
        if (s->startTimeUs <= t && t < s->startTimeUs + s->displayDurationUs)
            return QString::fromStdString(s->mediaInfo.imagePath);
    return {};
}

} // namespace kx
