#include "core/audio/AudioLogOnce.h"

#include "utils/log/WarnOnce.h"

namespace kx {

bool shouldLogOnce(const std::string& path, int level, const std::string& stage)
{
    std::string key;
    key.reserve(path.size() + stage.size() + 16);
    key += path;
    key += "|L";
    key += std::to_string(level);
    key += '|';
    key += stage;
    return shouldWarnOnce(key);
}

} // namespace kx
