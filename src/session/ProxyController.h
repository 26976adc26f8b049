#pragma once

// Glue between the proxy baking service and the preview: starts the proxy manager for each
// opened project and stops it on close, switches open readers and the running playback over to
// a proxy the moment it is ready, moves the proxies of the visible layers to the front of the
// queue when playback or scrubbing starts, re-opens the visible readers when the preference
// changes and decides per composed frame whether the preview reads proxies at all.
// Owned by the editing session; GUI thread only. The manager's callbacks run on its worker
// thread and only queue work to the session's thread.

#include "project/composition/CompositionFrame.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace kx {

class EditorSession;

class ProxyController : public QObject {
    Q_OBJECT

public:
    explicit ProxyController(EditorSession* session, QObject* parent = nullptr);
    ~ProxyController() override;

    EditorSession* session() const { return m_session; }

    void wireProxyManagerForOpenProject();
    void tearDownProxyManagerForCloseProject();
    void prioritizeVisibleLayerProxies(const char* reason);
    void refreshVisibleProxyReadsForToggle(bool enabled);
    Q_INVOKABLE void setInteractiveScrub(bool on);
    bool interactiveScrub() const { return m_interactiveScrub; }
    bool autoProxyAllowed(int width, int height, std::int64_t gopUs) const;
    void updatePreviewProxyUse(const CompositionFrame& frame);
    // A freshly composed frame at the playhead; re-decides proxy use.
    void onCompositionFrame(const CompositionFrame& frame) { updatePreviewProxyUse(frame); }
    std::string readyProxyPathFor(const std::string& sourcePath) const;
    std::unordered_set<std::string> visibleVideoSourcePaths() const;
    // A one-shot callback run with the proxy path when the proxy of `sourcePath` becomes ready.
    void registerProxyReadyCallback(const std::string& sourcePath, std::function<void(const std::string&)> callback);
    bool hasProxyReadyCallback(const std::string& sourcePath) const { return m_readyCallbacks.count(sourcePath) > 0; }
    // The ready handling of the manager's ready callback (GUI thread; public for tests).
    void handleProxyReady(const std::string& source, const std::string& proxy);
    // Replaces the hardware-encoder probe (tests); null restores it.
    void setHardwareEncoderProbe(std::function<bool()> probe) { m_hardwareProbe = std::move(probe); }

    const std::unordered_set<std::string>& prioritizedPaths() const { return m_prioritizedPaths; }

private:
    bool proxiesEnabled() const;
    bool hardwareEncoderPreferred() const;
    std::string proxyBaseDir() const;

    EditorSession* m_session = nullptr;
    bool m_interactiveScrub = false;
    std::unordered_set<std::string> m_handledReadyPairs;
    std::unordered_set<std::string> m_prioritizedPaths;
    std::unordered_map<std::string, std::function<void(const std::string&)>> m_readyCallbacks;
    std::function<bool()> m_hardwareProbe;
};

} // namespace kx
