#pragma once

// What the audio engine needs of the editing session: its composition, its playback state and a
// way to pause the timeline. The editing session implements it; tests pass a fake.

#include "project/composition/CompositionFrame.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <vector>

namespace kx {

class AudioSessionPort : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~AudioSessionPort() override = default;

    // The session's full composition at a time (called on the audio thread).
    virtual CompositionFrame composeFrameAtUs(std::int64_t timeUs) = 0;
    // The immutable published layers of the current page (possibly null; called on the audio thread).
    virtual std::shared_ptr<const std::vector<CompositionLayer>> compositionSnapshot() const = 0;
    // True while a foreign preview is shown in place of the timeline (called on the audio thread).
    virtual bool hasAlternatePlayback() const = 0;
    // The timeline is playing.
    virtual bool isPlaying() const = 0;
    // Pauses the timeline's playback.
    virtual void pauseTimelinePlayback() = 0;

signals:
    void playingChanged();
    void seekCompleted(qlonglong ms);
};

} // namespace kx
