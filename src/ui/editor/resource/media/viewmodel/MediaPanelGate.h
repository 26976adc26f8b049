#pragma once
// Private to the media panel view model: the way background work reports back. A worker posts a
// call through the gate; once the view model closes it (in its destructor) nothing more is posted,
// and calls already queued are dropped with the view model (it is their context object).
#include "ui/editor/resource/media/viewmodel/MediaPanelViewModel.h"

namespace kx::media {

struct MediaPanelViewModel::ImportResult {
    std::string folderId;
    std::optional<MediaAsset> prepared;
    QString sourcePath;
    std::int64_t addedAtMs = 0;
    bool favorite = false;
    bool progress = false;
};

} // namespace kx::media
