#pragma once
// Private to the audio panel view model: the way import workers report back. A worker posts a call
// through the gate; once the view model closes it (in its destructor) nothing more is posted, and
// calls already queued are dropped with the view model (it is their context object).
#include "ui/editor/resource/audio/viewmodel/AudioPanelViewModel.h"

#include <QMetaObject>

#include <mutex>
#include <utility>

namespace kx::audio {

class AudioPanelViewModel::ResultGate {
public:
    explicit ResultGate(AudioPanelViewModel* owner)
        : m_owner(owner)
    {
    }

    template <typename Call> void post(Call call)
    {
        std::lock_guard lock(m_mutex);
        if (!m_owner)
            return;
        AudioPanelViewModel* owner = m_owner;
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
    AudioPanelViewModel* m_owner;
};

struct AudioPanelViewModel::ImportResult {
    std::string folderId;
    std::optional<AudioAsset> prepared;
    QString sourcePath;
};

} // namespace kx::audio
