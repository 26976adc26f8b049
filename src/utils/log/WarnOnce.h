#pragma once

#include <string>
#include <string_view>

namespace kx {

// Process-wide "log this only once" set. Returns true the first time a key is seen and false
// afterwards, from any thread. Callers build a key that names the site and the subject (for
// example "overlay-image:" + path) and log only when this returns true; work that failed is
// still retried by the caller, only the log line is suppressed.
bool shouldWarnOnce(std::string_view key);

// Forgets every key (tests, and a fresh start of a subsystem that wants its warnings back).
void resetWarnOnceKeys();

} // namespace kx
