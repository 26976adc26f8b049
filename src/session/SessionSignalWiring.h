#pragma once

// The session's reactions to its own signals and to those of the project, the preferences and
// the workers: the beat store follows the project, the main-track mode and the proxy switch
// follow the preferences, background work pauses while the user plays or seeks, the canvas
// follows the first main-track clip, and the command stack gets its follow-up factory. Qt calls
// the receivers of one signal in connection order; the connections here are made after the
// session's own, so the session's derived state is current when these reactions run.

#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <memory>

namespace kx {

class AppPreferences;
class EditorSession;
class UndoCommand;

struct SessionReactionTimings {
    int interactionIdleMs = 1500;
};

// Builds the session's companion objects (lifecycle, tracks, reactions), all children of the
// session, in the order their connections have to be made. Called once by the session's
// constructor.
void installSessionExtensions(EditorSession* session, AppPreferences* preferences);

class SessionReactions : public QObject {
    Q_OBJECT

public:
    SessionReactions(EditorSession* session, AppPreferences* preferences, SessionReactionTimings timings = {});

    static SessionReactions* of(const EditorSession* session);

    void setInteractionIdleMs(int ms) { m_idle.setInterval(ms); }
    // The follow-up command of a top-level edit: "Tidy Gaps" when the main track needs it,
    // else the fit of the other tracks to the main track, else none.
    std::unique_ptr<UndoCommand> makeFollowUpCommand();
    // Whether an atlas build is running (the proxy manager holds its encodes back meanwhile).
    bool atlasBuildActive() const { return !m_atlasBuilds.isEmpty(); }
    bool interactionPaused() const { return m_interactionPaused; }

private slots:
    void onProjectChanged();
    void onTracksTopologyChanged();
    void onMainTrackModePreferenceChanged();
    void onMainTrackModeClampPlayhead();
    void onProxiesPreferenceChanged();
    void onAtlasStateChanged(const QString& assetHash, int newState);
    void pauseForInteraction();
    void resumeAfterInteraction();
    void updateProxyPause();
    void onClipChanged();
    void onVideoTracksChanged();

private:
    QString preferenceString(const char* name) const;
    bool preferenceBool(const char* name, bool fallback) const;
    void applyMainTrackMode();

    EditorSession* m_session = nullptr;
    QObject* m_preferences = nullptr;
    QTimer m_idle;
    QSet<QString> m_atlasBuilds;
    bool m_interactionPaused = false;
};

} // namespace kx
