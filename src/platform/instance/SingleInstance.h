#pragma once
// The per-user single-instance machinery of the program entry: the folder that scopes one
// instance, the lock held for the life of the first process, the wait for a process being
// replaced, the local socket's path and the published main-window id.
#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace kx::platform {

// The folder that scopes one editor instance: $XDG_RUNTIME_DIR when it names an existing folder,
// else "<temporary folder>/kx-<uid>", created with mode 0700. Empty when neither is usable (the
// private folder exists but belongs to another user or is open to others).
QString instanceFolder();

enum class InstanceLockResult {
    Acquired, // this process holds the lock until it ends
    Held, // another process holds it
    Failed, // the lock file could not be opened or locked; `error` holds errno
};

struct InstanceLockAttempt {
    InstanceLockResult result = InstanceLockResult::Failed;
    int error = 0;
};

// Takes an exclusive, non-blocking lock on "<folder>/KxEditor_SingleInstance.lock". On success the
// descriptor stays open on purpose: the kernel releases the lock when the process ends.
InstanceLockAttempt tryAcquireInstanceLock(const QString& folder);

enum class ProcessWaitResult {
    Ended, // the process ended within the time-out
    NotFound, // no such process (it has already ended) or it cannot be watched
    TimedOut,
};

// Waits at most `timeoutMs` for process `pid` to end (a process descriptor where the kernel has
// one, else a 50 ms poll).
ProcessWaitResult waitForProcessExit(int pid, int timeoutMs);

// "<folder>/KxEditor_IPC-<uid>": the running instance's local socket.
QString instanceSocketPath(const QString& folder);

// Shared-memory name of the published main-window id: "/KxEditor_MainHwnd-<uid>-<folder hash>".
std::string windowHandleShmName(const QString& folder);

// Creates (mode 0600) or opens the 8-byte shared memory and writes the id little-endian. The
// descriptor is kept open for the life of the process. False on failure.
bool publishWindowHandle(const QString& folder, std::uint64_t windowId);

// The published id; none when no instance has published one or the memory cannot be read.
std::optional<std::uint64_t> readWindowHandle(const QString& folder);

// Removes the published id (tests).
void unpublishWindowHandle(const QString& folder);

} // namespace kx::platform
