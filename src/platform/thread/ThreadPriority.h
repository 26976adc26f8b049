#pragma once
// Scheduling priority of the calling thread, for background workers (proxy and reverse encodes,
// thumbnail builds) that must not compete with playback and the user interface.
namespace kx::platform {

enum class ThreadPriority {
    Lowest,
    BelowNormal,
    Normal,
    AboveNormal,
    Highest,
};

// The Linux nice value used for a priority (threads have their own nice value there).
int niceValueFor(ThreadPriority priority);

// Sets the calling thread's priority; false when the system refused (raising the priority of a
// thread usually needs privileges on Linux).
bool setCurrentThreadPriority(ThreadPriority priority);

// The calling thread's current nice value.
int currentThreadNiceValue();

} // namespace kx::platform
