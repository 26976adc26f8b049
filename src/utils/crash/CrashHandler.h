#pragma once

#include <filesystem>

namespace kx {

// Installs the process's crash handlers, writing into `crashesDir`:
//  - SIGSEGV, SIGBUS, SIGABRT, SIGFPE and SIGILL handlers (on an alternate stack for the calling
//    thread, so a stack overflow there is still reported);
//  - a std::terminate handler for exceptions that nothing caught.
// Each crash leaves "<ms since 1601>.dmp" (a text report: signal, fault address, backtrace with
// raw frame addresses, the memory map) and "<ms since 1601>.meta" (code=, addr=, type=, message=
// lines). After writing, the signal's default action runs, so the process still dies with the
// same signal (and a core dump when the system keeps them).
// Calling it again only changes the folder. The handler itself uses only async-signal-safe calls.
void installCrashHandlers(const std::filesystem::path& crashesDir);

// Milliseconds since 1601-01-01 UTC, the clock the crash file names use.
long long crashClockMs1601();

} // namespace kx
