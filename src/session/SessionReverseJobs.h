#pragma once

// The reverse bakes of an editing session: wires the session's reverse manager to the open
// project's "Reversed" folder, hands finished reversed copies to the slices that wait for them and
// puts slices back to forward play when their bake is cancelled or fails for good.
// Owned by the effects controller; GUI thread only (the manager's callbacks post to it).

#include <QObject>
#include <QString>

#include <cstdint>

namespace kx {

class EditorSession;
class EffectsController;

class SessionReverseJobs : public QObject {
    Q_OBJECT

public:
    SessionReverseJobs(EditorSession* session, EffectsController* effects, QObject* parent = nullptr);
    ~SessionReverseJobs() override;

    // Starts the manager on the project's "Reversed" folder and queues every reversed video slice
    // still without its reversed copy. False without a project or when the manager cannot start.
    bool wireForOpenProject();
    // Wires the manager when the open project has reversed video slices still waiting for their
    // copy; otherwise only stops the bakes of an earlier project (the project folder stays
    // untouched until a reverse is asked for).
    void followOpenedProject();
    // Drops the callbacks and stops the manager; results still in flight are ignored.
    void tearDown();
    bool isWired() const { return m_wired; }

    // Cancels the bake of a source; the manager then reports it as cancelled.
    void cancel(const QString& sourcePath);

    // The reversed copy of a source is ready: every reversed video slice of the source gets its
    // reverse info (derived data, not an undo step). Returns how many slices were updated.
    int applyReady(const QString& sourcePath, const QString& reversedPath, std::int64_t durationUs);
    // The bake ended without a copy: reversed slices of the source still without one play forward
    // again, as one undo step. Returns how many slices were reverted.
    int revertWaiting(const QString& sourcePath);

signals:
    void jobStarted(const QString& sourcePath);
    void jobProgress(const QString& sourcePath, int percent);
    void jobFinished(const QString& sourcePath, bool ok);

private:
    EditorSession* m_session = nullptr;
    EffectsController* m_effects = nullptr;
    bool m_wired = false;
};

} // namespace kx
