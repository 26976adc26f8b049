#pragma once
// The duration probe the library owners hand to their stores.
#include "ui/editor/resource/media/data/MediaLibraryTypes.h"

namespace kx::media {

// Opens a MediaSourceReader of its own on the path for each call and returns the reader's
// duration, 0 when the file does not open. Safe on any thread.
DurationProbe readerDurationProbe();

} // namespace kx::media
