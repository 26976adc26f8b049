#include "app/instance/InstanceGuard.h"

#include "app/instance/LaunchPayload.h"
#include "app/instance/SingleInstanceServer.h"
#include "app/root/CompositionRoot.h"
#include "platform/instance/SingleInstance.h"
#include "platform/instance/WindowRaise.h"

#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <spdlog/spdlog.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace kx {

bool ensureSingleInstance(std::int32_t relaunchPid, const QStringList& arguments)
{
    return ensureSingleInstance(relaunchPid, arguments, InstanceGuardOptions { platform::instanceFolder() });
}

bool ensureSingleInstance(std::int32_t relaunchPid, const QStringList& arguments, const InstanceGuardOptions& options)
{
    if (relaunchPid != 0) {
        SPDLOG_INFO("Relaunch: waiting for parent pid {} to exit", relaunchPid);
        if (platform::waitForProcessExit(relaunchPid, options.relaunchWaitMs) == platform::ProcessWaitResult::TimedOut)
            SPDLOG_WARN("Relaunch: parent pid {} still alive after {} ms", relaunchPid, options.relaunchWaitMs);
    }
    if (options.folder.isEmpty()) {
        SPDLOG_WARN("Relaunch: no private folder for the single-instance lock; proceeding anyway");
        return true;
    }
    const int limitMs = relaunchPid != 0 ? options.retryLimitMs : 0;
    int elapsedMs = 0;
    for (;;) {
        const platform::InstanceLockAttempt attempt = platform::tryAcquireInstanceLock(options.folder);
        if (attempt.result == platform::InstanceLockResult::Failed) {
            SPDLOG_WARN("Relaunch: instance lock failed (error {}: {}); proceeding anyway", attempt.error,
                std::strerror(attempt.error));
            return true;
        }
        if (attempt.result == platform::InstanceLockResult::Acquired)
            return true;
        if (elapsedMs >= limitMs)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(options.retryStepMs));
        elapsedMs += options.retryStepMs;
    }

    const QString payload = launchPayloadFromArguments(arguments);
    if (!payload.isEmpty()
        && !SingleInstanceServer::sendToRunningInstance(
            platform::instanceSocketPath(options.folder), payload, options.sendTimeoutMs))
        SPDLOG_WARN("Second instance: could not forward payload '{}'; foregrounding existing window only",
            payload.toStdString());
    if (const auto window = platform::readWindowHandle(options.folder))
        platform::raiseNativeWindow(*window);
    return false;
}

void dispatchLaunchPayload(CompositionRoot& root, const QString& payload)
{
    dispatchLaunchPayload(root.homeViewModel(), root.importViewModel(), payload);
}

void dispatchLaunchPayload(QObject* home, QObject* import, const QString& payload)
{
    if (payload.isEmpty())
        return;
    if (!home) {
        SPDLOG_WARN("[main] dropping payload '{}': HomeViewModel unavailable", payload.toStdString());
        return;
    }
    if (isKxLink(payload)) {
        if (!import) {
            SPDLOG_WARN("[main] dropping kx:// payload: ImportViewModel unavailable");
            return;
        }
        QTimer::singleShot(0, import, [import, payload] {
            SPDLOG_INFO("[main] handling kx:// launch payload");
            QMetaObject::invokeMethod(import, "loadUrl", Q_ARG(QString, payload));
        });
        return;
    }
    const QUrl url
        = payload.contains(QStringLiteral("://")) ? QUrl(payload, QUrl::TolerantMode) : QUrl::fromLocalFile(payload);
    const QString text = url.toString();
    QTimer::singleShot(0, home, [home, text] {
        SPDLOG_INFO("[main] handling launch payload: {}", text.toStdString());
        QMetaObject::invokeMethod(home, "requestImportKx", Q_ARG(QString, text));
    });
}

} // namespace kx
