#pragma once

#include <string>

namespace kx {

// True the first time (path, level, stage) is seen in the process; the key is
// path + "|L" + level + "|" + stage in the process-wide warn-once set.
bool shouldLogOnce(const std::string& path, int level, const std::string& stage);

} // namespace kx
