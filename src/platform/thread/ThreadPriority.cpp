#include "platform/thread/ThreadPriority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace kx::platform {

namespace {

id_t currentThreadId()
{
    return static_cast<id_t>(syscall(SYS_gettid));
}

} // namespace

int niceValueFor(ThreadPriority priority)
{
    switch (priority) {
    case ThreadPriority::Lowest:
        return 10;
    case ThreadPriority::BelowNormal:
        return 5;
    case ThreadPriority::Normal:
        return 0;
    case ThreadPriority::AboveNormal:
        return -5;
    case ThreadPriority::Highest:
        return -10;
    }
    return 0;
}

bool setCurrentThreadPriority(ThreadPriority priority)
{
    // On Linux PRIO_PROCESS with a thread id changes only that thread.
    return setpriority(PRIO_PROCESS, currentThreadId(), niceValueFor(priority)) == 0;
}

int currentThreadNiceValue()
{
    errno = 0;
    const int value = getpriority(PRIO_PROCESS, currentThreadId());
    return (value == -1 && errno != 0) ? 0 : value;
}

} // namespace kx::platform
