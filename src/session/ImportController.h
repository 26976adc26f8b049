#pragma once

// Media import onto the timeline.
// Owned by the editing session (a QObject child); GUI thread only.

#include <QObject>
#include <QString>

#include <string>

namespace kx {

class EditorSession;

class ImportController : public QObject {
    Q_OBJECT

public:
    explicit ImportController(EditorSession* session, QObject* parent = nullptr);
    ~ImportController() override;

    EditorSession* session() const { return m_session; }
    // The provisional content hash recorded for a just-dropped slice; empty when none.
    QString pendingAssetHash(const QString& sliceUuid) const
    {
        (void)sliceUuid;
        return {};
    }

private:
    EditorSession* m_session = nullptr;
};

} // namespace kx
