#pragma once
// Private to the media panel view model: the way background work reports back. A worker posts a
// call through the gate; once the view model closes it (in its destructor) nothing more is posted,
// and calls already queued are dropped with the view model (it is their context object).
#include "ui/editor/resource/media/viewmodel/MediaPanelViewModel.h"

#include <QMetaObject>

#include <mutex>
#include <utility>

namespace kx::media {

class MediaPanelViewModel::ResultGate {
public:
    explicit ResultGate(MediaPanelViewModel* owner)
        : m_owner(owner)
    {
    }

    // Runs `call(owner)` later on the owner's thread, unless the owner is gone.
    template <typename Call> void post(Call call)
    {
        std::lock_guard lock(m_mutex);
        if (!m_owner)
            return;
        MediaPanelViewModel* owner = m_owner;
        QMetaObject::invokeMethod(
            owner, [owner, call = std::move(call)]() mutable { call(*owner); }, Qt::QueuedConnection);
    }

    void close()
    {
        std::lock_guard lock(m_mutex);
        m_owner = nullptr;
    }

private:
    std::mutex m_mutex;
    MediaPanelViewModel* m_owner;
};

struct MediaPanelViewModel::ImportResult {
    std::string folderId;
    std::optional<MediaAsset> prepared;
    QString sourcePath;
    std::int64_t addedAtMs = 0;
    bool favorite = false;
    bool progress = false;
};

} // namespace kx::media
