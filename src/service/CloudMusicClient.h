#pragma once
// The music service's client: the pack list, the tracks of one pack and track downloads. The
// product carries no service address, so every request of this client fails at once (ok = false,
// a failed download) without network traffic; results always arrive later through the event loop,
// never inside the call. Owners may hand a subclass (tests, a configured service) instead.
#include "service/CloudMusicTypes.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

namespace kx {

class CloudMusicClient : public QObject {
    Q_OBJECT
public:
    using PackListDone = std::function<void(std::vector<CloudMusicPack> packs, bool ok)>;
    using PackTracksDone = std::function<void(std::vector<CloudMusicTrack> tracks, bool ok)>;

    explicit CloudMusicClient(QObject* parent = nullptr);
    ~CloudMusicClient() override;

    // `done` runs on `context`'s thread while `context` exists; dropped otherwise.
    virtual void fetchPackList(QObject* context, PackListDone done);
    virtual void fetchPackTracks(QObject* context, const std::string& packId, PackTracksDone done);
    // Downloads into `destPath` + ".part", then renames; one download per track id at a time.
    virtual void startTrackDownload(const QString& trackId, const QString& url, const QString& destPath);

signals:
    void trackDownloadProgress(const QString& trackId, int percent);
    void trackDownloadFinished(const QString& trackId, bool ok, const QString& error);
};

} // namespace kx
