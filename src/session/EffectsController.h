#pragma once

// Effects, transitions and caption broadcasts. A session macro defers the caption broadcasts
// until it ends (flush) or is cancelled (drop).
// Owned by the editing session (a QObject child); GUI thread only.

#include <QObject>
#include <QString>

#include <string>

namespace kx {

class EditorSession;

class EffectsController : public QObject {
    Q_OBJECT

public:
    explicit EffectsController(EditorSession* session, QObject* parent = nullptr);
    ~EffectsController() override;

    EditorSession* session() const { return m_session; }
    // The caption changes deferred while a session macro was open are broadcast into it (flush)
    // or dropped (cancel). Nothing is deferred yet; the counts show that the session asked.
    void flushPendingCaptionBroadcasts() { ++m_flushCount; }
    void dropPendingCaptionBroadcasts() { ++m_dropCount; }
    int flushCount() const { return m_flushCount; }
    int dropCount() const { return m_dropCount; }

private:
    EditorSession* m_session = nullptr;
    int m_flushCount = 0;
    int m_dropCount = 0;
};

} // namespace kx
