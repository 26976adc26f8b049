#include "service/CloudMusicClient.h"

#include <QMetaObject>

#include <spdlog/spdlog.h>

namespace kx {

CloudMusicClient::CloudMusicClient(QObject* parent)
    : QObject(parent)
{
}

CloudMusicClient::~CloudMusicClient() = default;

void CloudMusicClient::fetchPackList(QObject* context, PackListDone done)
{
    spdlog::warn("CloudMusicClient: fetchPackList failed status={} err={}", 0, "no service address");
    QMetaObject::invokeMethod(
        context ? context : this, [done = std::move(done)] { done({}, false); }, Qt::QueuedConnection);
}

void CloudMusicClient::fetchPackTracks(QObject* context, const std::string& packId, PackTracksDone done)
{
    spdlog::warn("CloudMusicClient: fetchPackTracks({}) failed status={} err={}", packId, 0, "no service address");
    QMetaObject::invokeMethod(
        context ? context : this, [done = std::move(done)] { done({}, false); }, Qt::QueuedConnection);
}

void CloudMusicClient::startTrackDownload(const QString& trackId, const QString&, const QString&)
{
    spdlog::error("CloudMusicClient: download failed status={} err={}", 0, "no service address");
    QMetaObject::invokeMethod(
        this, [this, trackId] { emit trackDownloadFinished(trackId, false, QStringLiteral("Download failed")); },
        Qt::QueuedConnection);
}

} // namespace kx
