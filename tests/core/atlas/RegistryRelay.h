#pragma once
// Carries the registry's signals into the test's (GUI) thread the way real receivers get them
// (queued), keeps them in one ordered journal, and re-emits them for QSignalSpy.
#include "core/atlas/ThumbnailAtlasRegistry.h"

#include <QObject>
#include <QStringList>

namespace kx::test {

class RegistryRelay : public QObject {
    Q_OBJECT

public:
    explicit RegistryRelay(ThumbnailAtlasRegistry* registry)
    {
        using R = ThumbnailAtlasRegistry;
        connect(registry, &R::atlasReady, this, [this](const QString& h) {
            events << "ready:" + h;
            emit atlasReady(h);
        });
        connect(registry, &R::atlasBroken, this, [this](const QString& h) {
            events << "broken:" + h;
            emit atlasBroken(h);
        });
        connect(registry, &R::atlasStateChanged, this, [this](const QString& h, int s) {
            events << QString("state:%1:%2").arg(h).arg(s);
            emit atlasStateChanged(h, s);
        });
        connect(registry, &R::firstFrameReady, this, [this](const QString& h, const QImage& img) {
            events << "hero:" + h;
            emit firstFrameReady(h, img);
        });
        connect(registry, &R::atlasProgressiveStarted, this, [this](const QString& h) {
            events << "progressive:" + h;
            emit atlasProgressiveStarted(h);
        });
        connect(registry, &R::atlasSlotReady, this, [this](const QString& h, quint32 s) {
            events << QString("slot:%1:%2").arg(h).arg(s);
            emit atlasSlotReady(h, s);
        });
        connect(registry, &R::atlasRefreshRequested, this, [this] {
            events << "refresh";
            emit atlasRefreshRequested();
        });
    }

    // The journal's entries for one hash (plus "refresh"), in arrival order.
    QStringList eventsFor(const QString& hash) const
    {
        QStringList out;
        for (const QString& e : events) {
            if (e.contains(":" + hash) && (e.endsWith(":" + hash) || e.contains(":" + hash + ":"))) {
                out << e;
            }
        }
        return out;
    }

    QStringList events;

signals:
    void atlasReady(const QString& assetHash);
    void atlasBroken(const QString& assetHash);
    void atlasStateChanged(const QString& assetHash, int newState);
    void firstFrameReady(const QString& assetHash, const QImage& image);
    void atlasProgressiveStarted(const QString& assetHash);
    void atlasSlotReady(const QString& assetHash, quint32 slotIndex);
    void atlasRefreshRequested();
};

} // namespace kx::test
