#pragma once

// Project lifecycle of the editing session: create, open (with the repairs that run on open),
// save and close, the project title, background auto-save of a dirty project and the recovery
// files of unfinished sessions. One object per session, a child of it, living on the GUI thread.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantList>

#include <cstdint>
#include <memory>

namespace kx {

class AutoSaveWorker;
class EditorSession;

// Auto-save timers: a change is saved debounceMs after the last one, a continuous burst at most
// burstCapMs after its first change, and a dirty project at least every tickMs.
struct AutoSaveTimings {
    int debounceMs = 300;
    int burstCapMs = 2000;
    int tickMs = 10000;
};

class SessionProjectLifecycle : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString projectTitle READ projectTitle NOTIFY projectTitleChanged)
    Q_PROPERTY(QString projectDirPath READ projectDirPath NOTIFY projectTitleChanged)

public:
    explicit SessionProjectLifecycle(EditorSession* session);
    SessionProjectLifecycle(EditorSession* session, AutoSaveTimings timings);
    ~SessionProjectLifecycle() override;

    // The lifecycle object of a session (its child), or null.
    static SessionProjectLifecycle* of(const EditorSession* session);

    void setAutoSaveTimings(AutoSaveTimings timings);

    Q_INVOKABLE void newProject(const QString& path);
    Q_INVOKABLE void openProject(const QString& path);
    Q_INVOKABLE void saveProject();
    Q_INVOKABLE void closeProject();
    Q_INVOKABLE void setProjectTitle(const QString& name);
    QString projectTitle() const;
    QString projectDirPath() const;

    Q_INVOKABLE QVariantList unfinishedSessions() const;
    Q_INVOKABLE bool recoverSnapshot(const QString& uuid);
    Q_INVOKABLE bool discardSnapshot(const QString& uuid);

    // Smallest start of the main track's slices; 0 without a project or slices.
    std::int64_t mainTrackFirstStartUs() const;

    // Auto-save steps (public for the session's own callers and tests).
    void scheduleAutoSave();
    void runAutoSave();
    void quiesceAutoSave();
    void discardStaleSnapshot();
    // Timers stopped, the worker idle, no more reactions to the project (the session's teardown,
    // before its final save).
    void shutdownAutoSave();
    std::uint64_t autoSaveToken() const { return m_token; }
    bool autoSaveInFlight() const { return m_inFlight; }
    std::int64_t lastAutoSaveMs() const { return m_lastAutoSaveMs; }

signals:
    void autoSaved(qint64 savedAtMs);
    void projectTitleChanged();

private slots:
    void onAutoSaveTick();
    void onAutoSaveFinished(quint64 token, quint64 generation, bool ok, qint64 savedAtMs, qint64 elapsedMs);

private:
    void resetTransientPlaybackState();
    void autoSelectFirstMainTrackSlice();
    void emitProjectResetSignals();
    void refreshTitle();
    void stopPerProjectWorkers();

    EditorSession* m_session = nullptr;
    AutoSaveTimings m_timings;
    std::unique_ptr<AutoSaveWorker> m_worker;
    QTimer m_tick;
    QTimer m_debounce;
    QElapsedTimer m_burst;
    std::uint64_t m_token = 0;
    bool m_inFlight = false;
    std::int64_t m_inFlightGeneration = -1;
    std::int64_t m_lastAutoSaveMs = 0;
    QString m_title;
};

} // namespace kx
