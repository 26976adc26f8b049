#pragma once

// Repairs and back-fills that opening a project runs on the loaded model before the user sees
// it: what older versions, interrupted imports or crashes left behind, and media facts older
// project files lack. Each repair that changes the model saves it keeping the brief's
// modification time; a failed save leaves the repair in memory and it runs again next open.
// GUI thread; the copy and rotation tasks fan out to the global thread pool and are waited for.

namespace kx {

class Project;

struct OpenRepairOptions {
    bool subTrackExtensionEnabled = true;
};

// Before the transient state is reset: staging filter paths, the main-track leading gap and,
// with sub-track extension off, the overflow of the other tracks. True when the page changed.
bool runEarlyOpenRepairs(Project& project, const OpenRepairOptions& options);

// After the workers are wired: placeholders outside the asset folder, rotation, key-frame
// distance, audio presence, frame rate and GIF length. True when the page changed.
bool runLateOpenRepairs(Project& project);

} // namespace kx
