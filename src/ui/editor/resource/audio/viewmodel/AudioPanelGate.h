#pragma once
// Private to the audio panel view model: the way import workers report back. A worker posts a call
// through the gate; once the view model closes it (in its destructor) nothing more is posted, and
// calls already queued are dropped with the view model (it is their context object).
#include "ui/editor/resource/audio/viewmodel/AudioPanelViewModel.h"

namespace kx::audio {

struct AudioPanelViewModel::ImportResult {
    std::string folderId;
    std::optional<AudioAsset> prepared;
    QString sourcePath;
};

} // namespace kx::audio
