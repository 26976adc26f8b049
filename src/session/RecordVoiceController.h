#pragma once

// Voice-over recording.
// Owned by the editing session (a QObject child); GUI thread only.

#include <QObject>
#include <QString>

#include <string>

namespace kx {

class EditorSession;

class RecordVoiceController : public QObject {
    Q_OBJECT

public:
    explicit RecordVoiceController(EditorSession* session, QObject* parent = nullptr);
    ~RecordVoiceController() override;

    EditorSession* session() const { return m_session; }

private:
    EditorSession* m_session = nullptr;
};

} // namespace kx
