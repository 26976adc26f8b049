#pragma once

// Keyframe editing of the selected slice.
// Owned by the editing session (a QObject child); GUI thread only.

#include <QObject>
#include <QString>

#include <string>

namespace kx {

class EditorSession;

class KeyframeController : public QObject {
    Q_OBJECT

public:
    explicit KeyframeController(EditorSession* session, QObject* parent = nullptr);
    ~KeyframeController() override;

    EditorSession* session() const { return m_session; }

private:
    EditorSession* m_session = nullptr;
};

} // namespace kx
