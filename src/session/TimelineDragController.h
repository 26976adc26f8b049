#pragma once

// Drags and trims on the timeline. The session reads the moving-slice state and the absorb guide.
// Owned by the editing session (a QObject child); GUI thread only.

#include <QObject>
#include <QString>

#include <string>

namespace kx {

class EditorSession;

class TimelineDragController : public QObject {
    Q_OBJECT

public:
    explicit TimelineDragController(EditorSession* session, QObject* parent = nullptr);
    ~TimelineDragController() override;

    EditorSession* session() const { return m_session; }
    bool isMovingSlice() const { return false; }
    QString movingSliceId() const { return {}; }
    int movingSliceKind() const { return -1; }
    double movingSliceDxPx() const { return 0.0; }
    int movingSliceSourceRow() const { return -1; }
    QString movingSliceTrackUuid() const { return {}; }
    // Absorb guide time in microseconds; negative when none.
    qint64 absorbGuideUs() const { return -1; }
    // Trim audition on or off (end of the audition in µs); the playback controller keeps the state.
    void setTrimAuditioning(bool on, qint64 endUs);

private:
    EditorSession* m_session = nullptr;
};

} // namespace kx
