#pragma once

// Progress of running imports, for the import overlay.
// Owned by the editing session (a QObject child); GUI thread only.

#include <QObject>
#include <QString>

#include <string>

namespace kx {

class EditorSession;

class ImportProgressTracker : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy CONSTANT)

public:
    explicit ImportProgressTracker(EditorSession* session, QObject* parent = nullptr);
    ~ImportProgressTracker() override;

    EditorSession* session() const { return m_session; }
    // Whether an import is running; none runs before the import controller is built out.
    bool busy() const { return false; }

private:
    EditorSession* m_session = nullptr;
};

} // namespace kx
