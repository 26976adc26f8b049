#pragma once
// The entry's single-instance steps: claiming the instance before anything else starts, and
// dispatching launch payloads to the composition root's view models.
#include <QString>
#include <QStringList>

#include <cstdint>

class QObject;

namespace kx {

class CompositionRoot;

struct InstanceGuardOptions {
    QString folder; // platform::instanceFolder()
    int relaunchWaitMs = 10000;
    int retryLimitMs = 3000; // with a relaunch process id; 0 otherwise
    int retryStepMs = 50;
    int sendTimeoutMs = 1000;
};

// True when this process is (or must act as) the single instance; false when another instance
// runs: its payload (from `arguments`, program at index 0) was handed over and its window raised.
// Runs before Qt, SDL or the file log exist.
bool ensureSingleInstance(std::int32_t relaunchPid, const QStringList& arguments);
bool ensureSingleInstance(std::int32_t relaunchPid, const QStringList& arguments, const InstanceGuardOptions& options);

// Hands a payload to the home or import view model on the next event-loop turn; an empty payload
// does nothing, a missing view model drops it with a warning.
void dispatchLaunchPayload(CompositionRoot& root, const QString& payload);
// The same with the two view models given (either may be null).
void dispatchLaunchPayload(QObject* home, QObject* import, const QString& payload);

} // namespace kx
