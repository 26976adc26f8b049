#pragma once

// Transport of the timeline: play, pause, seek and the playback tick. The session calls seekMs
// after undo and selection moves; the tick timer calls onPlaybackTick.
// Owned by the editing session (a QObject child); GUI thread only.

#include <QObject>
#include <QString>

#include <string>

namespace kx {

class EditorSession;

class PlaybackController : public QObject {
    Q_OBJECT

public:
    explicit PlaybackController(EditorSession* session, QObject* parent = nullptr);
    ~PlaybackController() override;

    EditorSession* session() const { return m_session; }
    // Moves the playhead to a time in milliseconds (clamped by the session).
    void seekMs(qint64 ms);
    Q_INVOKABLE void onPlaybackTick() { }
    // Ends a preview of a file that is not on the timeline; nothing to end yet.
    void stopForeignPreview() { }
    // Asks for one preview repaint once the frame at `ms` has been decoded (after seeks and after
    // edits of what the preview shows). Without a frame provider only the request is kept.
    void notifyRepaintOnNextDecode(qint64 ms);
    // Re-primes the preview at `ms` after an edit changed what plays there (speed, reverse).
    void reseekPreviewAt(qint64 ms);
    qint64 pendingRepaintMs() const { return m_pendingRepaintMs; }
    quint64 repaintRequestCount() const { return m_repaintRequests; }

private:
    EditorSession* m_session = nullptr;
    qint64 m_pendingRepaintMs = -1;
    quint64 m_repaintRequests = 0;
};

} // namespace kx
