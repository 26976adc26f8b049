#pragma once

// Preview proxies: decides per frame whether preview reads use proxies.
// Owned by the editing session (a QObject child); GUI thread only.

#include "project/composition/CompositionFrame.h"
#include <QObject>
#include <QString>

#include <string>

namespace kx {

class EditorSession;

class ProxyController : public QObject {
    Q_OBJECT

public:
    explicit ProxyController(EditorSession* session, QObject* parent = nullptr);
    ~ProxyController() override;

    EditorSession* session() const { return m_session; }
    // A freshly composed frame at the playhead; re-decides proxy use.
    void onCompositionFrame(const CompositionFrame& frame) { (void)frame; }
    void setInteractiveScrub(bool on) { m_interactiveScrub = on; }
    bool interactiveScrub() const { return m_interactiveScrub; }

private:
    EditorSession* m_session = nullptr;
    bool m_interactiveScrub = false;
};

} // namespace kx
