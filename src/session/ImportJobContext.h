#pragma once

// What an import job carries to its pool thread, and how it posts back. Private to the import
// controller's sources.

#include "session/ImportController.h"

#include <QMetaObject>

#include <mutex>

namespace kx {

// The posting target of the jobs. The controller clears `target` under the lock in its
// destructor; a job posts under the same lock, so the target it posts to cannot be destroyed while
// the message is being queued, and Qt drops a queued message whose receiver is destroyed later.
struct ImportController::PostRelay {
    std::mutex mutex;
    ImportController* target = nullptr;

    bool gone()
    {
        std::lock_guard lock(mutex);
        return target == nullptr;
    }
};

struct ImportController::JobContext {
    std::shared_ptr<PostRelay> relay;
    std::shared_ptr<std::atomic<bool>> cancel;
    std::uint64_t generation = 0;
    QString sliceUuid;
    QString sourcePath;
    QString trackUuid;
    QString fileName;
    std::int64_t timelineStartUs = 0;
    std::filesystem::path destDir;
    std::filesystem::path thumbDir;
    bool backupUsedMaterials = true;
    // Photo jobs.
    bool isAnimated = false;
    bool useFitThumbnail = false;
    bool suppressUndo = false;

    // Queues `fn` (called with the controller) to the GUI thread; nothing when the controller is
    // gone. Messages of one job arrive in posting order.
    template <typename Fn> void post(Fn fn)
    {
        std::lock_guard lock(relay->mutex);
        ImportController* target = relay->target;
        if (!target)
            return;
        QMetaObject::invokeMethod(
            target, [target, fn = std::move(fn)]() mutable { fn(target); }, Qt::QueuedConnection);
    }
};

} // namespace kx
