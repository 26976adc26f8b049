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

private:
    EditorSession* m_session = nullptr;
};

} // namespace kx
