#include "utils/log/WarnOnce.h"

#include <mutex>
#include <unordered_set>

namespace kx {
namespace {

struct WarnOnceSet {
    std::mutex mutex;
    std::unordered_set<std::string> keys;
};

WarnOnceSet& warnOnceSet()
{
    static WarnOnceSet set;
    return set;
}

} // namespace

bool shouldWarnOnce(std::string_view key)
{
    auto& set = warnOnceSet();
    std::lock_guard lock(set.mutex);
    return set.keys.emplace(key).second;
}

void resetWarnOnceKeys()
{
    auto& set = warnOnceSet();
    std::lock_guard lock(set.mutex);
    set.keys.clear();
}

} // namespace kx
