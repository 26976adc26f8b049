#pragma once

// Whole-track edits of the editing session: adding, inserting and removing tracks, reserving a
// free overlay lane, the layer-link and sub-track extension switches with the undoable commands
// that bring the other tracks back inside the main track, the mute of the main-track video's own
// sound and the undoable slice audio command. A child of the session, on the GUI thread.

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace kx {

class AppPreferences;
class EditorSession;
class UndoCommand;
struct PageState;

class SessionTracks : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool mainVideoEmbeddedAudioMuted READ mainVideoEmbeddedAudioMuted WRITE setMainVideoEmbeddedAudioMuted
            NOTIFY mainVideoEmbeddedAudioMutedChanged)

public:
    // preferences may be null: both switches then read true and cannot be changed.
    SessionTracks(EditorSession* session, AppPreferences* preferences);

    // The tracks object of a session (its child), or null.
    static SessionTracks* of(const EditorSession* session);

    Q_INVOKABLE QString addAudioTrack();
    Q_INVOKABLE bool removeAudioTrack(const QString& trackUuid);
    Q_INVOKABLE bool removePhotoTrack(const QString& trackUuid);
    Q_INVOKABLE QString insertVideoTrackAdjacent(const QString& refTrackUuid, bool insertAbove);
    Q_INVOKABLE int reservePipNewLane(const QString& trackUuid, bool aboveTop);
    Q_INVOKABLE bool canConvertToFloatOver(const QString& sliceUuid) const;

    bool linkLayersEnabled() const;
    void setLinkLayersEnabled(bool enabled);
    Q_INVOKABLE void toggleLinkLayersEnabled();
    bool subTrackExtensionEnabled() const;
    void setSubTrackExtensionEnabled(bool enabled);

    bool mainVideoEmbeddedAudioMuted() const;
    void setMainVideoEmbeddedAudioMuted(bool muted);
    Q_INVOKABLE void toggleMainVideoEmbeddedAudioMuted();

    bool pushSliceAudioCommand(const QString& clipId, bool muted, double volume);

    // While set, the fit commands extend the main track instead of cutting the other tracks.
    void setExtendMainTrackOnOverrun(bool extend) { m_extendOnOverrun = extend; }
    bool extendMainTrackOnOverrun() const { return m_extendOnOverrun; }

    // The page's other tracks brought back inside the main track, or null when nothing runs past
    // it or running past it is allowed.
    std::unique_ptr<UndoCommand> makeFitSecondariesToMainCommand();
    // A command that runs `apply` on the page and undoes by restoring the three track lists.
    std::unique_ptr<UndoCommand> makeSecondaryFixCommand(
        const std::string& text, std::function<void(PageState&)> apply, std::function<void()> afterUndo = {});
    void applySubTrackExtensionToProject();

signals:
    void videoTracksChanged();
    void photoTracksChanged();
    void audioTracksChanged();
    void subtitleTracksChanged();
    void linkHudMessage(bool linked);
    void mainVideoEmbeddedAudioMutedChanged();

private slots:
    void onLinkLayersPreferenceChanged();
    void onSubTrackPreferenceChanged();

private:
    bool preferenceBool(const char* name) const;
    void notifyTracksReplaced();

    EditorSession* m_session = nullptr;
    QObject* m_preferences = nullptr; // outlives the session (composition root)
    bool m_extendOnOverrun = false;
};

} // namespace kx
