#include "editor/commands/SubtitleCommands.h"

namespace kx {

std::optional<std::size_t> SetSubtitleTitleTextsCommand::changedIndex() const
{
    const std::vector<std::string>& before = std::get<0>(oldValues());
    const std::vector<std::string>& after = std::get<0>(newValues());
    if (before.size() != after.size()) {
        return std::nullopt;
    }
    std::optional<std::size_t> changed;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (before[i] == after[i]) {
            continue;
        }
        if (changed) {
            return std::nullopt;
        }
        changed = i;
    }
    return changed;
}

bool SetSubtitleTitleTextsCommand::acceptsMerge(const SetSubtitleTitleTextsCommand& newer) const
{
    const std::optional<std::size_t> mine = changedIndex();
    const std::optional<std::size_t> theirs = newer.changedIndex();
    return mine && theirs && *mine == *theirs;
}

} // namespace kx
