#pragma once

// Keeps changed voices in step with trims. A converted voice covers only the source range that was
// converted; a trim that takes a voiced clip beyond that range leaves the clip without a usable
// voice. The controller records the properly voiced clips when a trim begins, finds the ones that
// lost their coverage when it ends, groups the trim and the coming regeneration into one "Trim
// Voice" undo step and asks the user interface to convert the new range again.
// Owned by the editing session (a QObject child); GUI thread only.

#include "project/model/VoiceChangeTargets.h"

#include <QObject>
#include <QString>

#include <vector>

namespace kx {

class EditorSession;

class VoiceSwitchController : public QObject {
    Q_OBJECT

public:
    explicit VoiceSwitchController(EditorSession* session, QObject* parent = nullptr);
    ~VoiceSwitchController() override;

    EditorSession* session() const { return m_session; }

    // --- trim regeneration ----------------------------------------------------------------------
    // Records the voiced clips of the page whose converted audio exists and covers their range;
    // records nothing without a project or while a regeneration is pending.
    void captureTrimBaseline();
    // Compares the clips with the baseline and makes those that lost coverage pending. macroHeld:
    // the caller holds an open macro that the regeneration joins; otherwise "Trim Voice" is opened
    // (keeping the redo list). True when a regeneration is now pending.
    bool detectTrimRegeneration(bool macroHeld);
    // Emits trimRegenerationRequested while a regeneration is pending. With nobody to answer it
    // the regeneration is finished at once, keeping the trim.
    void requestTrimRegeneration();
    // Ends (commit) or cancels the "Trim Voice" macro of a pending regeneration.
    void finishTrimRegeneration(bool commit);
    const std::vector<VoiceChangeTarget>& trimPending() const { return m_trimPending; }
    bool isTrimRegenerationPending() const { return !m_trimPending.empty(); }
    const std::vector<VoiceChangeTarget>& trimBaseline() const { return m_trimBaseline; }

    // The names the drag controller and the trim panel call.
    void snapshotForTrim() { captureTrimBaseline(); }
    bool needsTrimRegeneration(bool macroHeld) { return detectTrimRegeneration(macroHeld); }
    void snapshotVoiceTrims() { captureTrimBaseline(); }
    bool collectTrimRegeneration(bool withinOpenMacro) { return detectTrimRegeneration(withinOpenMacro); }

signals:
    void changed();
    void trimRegenerationRequested();
    void trimRegenerationFinished();

private:
    void onProjectChanged();

    EditorSession* m_session = nullptr;
    std::vector<VoiceChangeTarget> m_trimBaseline;
    std::vector<VoiceChangeTarget> m_trimPending;
    QString m_trimProjectDir;
};

} // namespace kx
