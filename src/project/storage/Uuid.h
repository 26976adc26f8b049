#pragma once

#include <string>

namespace kx {

// A random version-4 UUID, 36 characters, upper-case hex ("8-4-4-4-12"). Thread-safe.
std::string generateUuidV4();

} // namespace kx
