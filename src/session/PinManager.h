#pragma once

// Section pins of the timeline.
// Owned by the editing session (a QObject child); GUI thread only.

#include <QObject>
#include <QString>

#include <string>

namespace kx {

class EditorSession;

class PinManager : public QObject {
    Q_OBJECT

public:
    explicit PinManager(EditorSession* session, QObject* parent = nullptr);
    ~PinManager() override;

    EditorSession* session() const { return m_session; }

private:
    EditorSession* m_session = nullptr;
};

} // namespace kx
