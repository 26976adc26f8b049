#pragma once

// Progress of one media import batch, for the import progress dialog: items announced, imported,
// failed and (when the debug options ask for them) their thumbnails and proxies, folded into one
// fraction. Owned by the editing session (a QObject child); GUI thread only.

#include <QObject>
#include <QSet>
#include <QString>

namespace kx {

class EditorSession;

class ImportProgressTracker : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool active READ active NOTIFY changed)
    Q_PROPERTY(bool busy READ active NOTIFY changed)
    Q_PROPERTY(int totalCount READ totalCount NOTIFY changed)
    Q_PROPERTY(int doneCount READ doneCount NOTIFY changed)
    Q_PROPERTY(int failedCount READ failedCount NOTIFY changed)
    Q_PROPERTY(double fraction READ fraction NOTIFY changed)
    Q_PROPERTY(bool cancelling READ cancelling NOTIFY changed)

public:
    // Proxy encoder counts while a batch waits for its proxies.
    struct ProxyCounts {
        int total = 0;
        int ready = 0;
        int failed = 0;
        double inflightPercent = 0.0;
    };

    explicit ImportProgressTracker(EditorSession* session, QObject* parent = nullptr);
    ~ImportProgressTracker() override;

    EditorSession* session() const { return m_session; }
    bool active() const { return m_active; }
    bool busy() const { return m_active; }
    int totalCount() const { return m_totalCount; }
    int doneCount() const { return m_doneCount; }
    int failedCount() const { return m_failedCount; }
    bool cancelling() const { return m_cancelling; }
    double fraction() const;

    // Announces `count` more items; a batch started while another is active joins it.
    void beginBatch(int count);
    void markItemImported(const QString& key);
    void markItemDone(const QString& key) { markItemImported(key); }
    void markItemFailed(const QString& key);
    void markThumbnailReady(const QString& sliceUuid);
    Q_INVOKABLE void cancel();
    // The project the batch belonged to went away: the batch ends without cancelling anything.
    void abandonBatch();

    // Called by the proxy controller whenever its status changes.
    void onProxyStatusChanged(ProxyCounts counts);

signals:
    void changed();

private:
    bool isItemComplete(const QString& key) const;
    void checkBatchFinished();
    void clearSets();

    EditorSession* m_session = nullptr;
    bool m_active = false;
    int m_totalCount = 0;
    int m_doneCount = 0;
    int m_failedCount = 0;
    bool m_cancelling = false;
    bool m_includeThumbnails = false;
    bool m_includeProxy = false;
    double m_importWeight = 0.3;
    double m_thumbnailWeight = 0.7;
    QSet<QString> m_inProgressItems;
    QSet<QString> m_importedItems;
    QSet<QString> m_thumbnailReadyItems;
    QSet<QString> m_failedItems;
    ProxyCounts m_proxy;
};

} // namespace kx
