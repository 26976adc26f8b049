#include "core/preview/ScrubFrameCache.h"

#include "core/preview/PreviewTypes.h"

namespace kx {

namespace {

std::uint64_t distance(std::int64_t a, std::int64_t b)
{
    return a > b ? static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b)
                 : static_cast<std::uint64_t>(b) - static_cast<std::uint64_t>(a);
}

} // namespace

ScrubFrameCache::ScrubFrameCache(std::uint64_t budgetBytes)
    : budgetBytes_(budgetBytes)
{
}

std::uint64_t ScrubFrameCache::frameBytes(const VideoFrameYuv420& frame)
{
    return frame.y.size() + frame.u.size() + frame.v.size();
}

void ScrubFrameCache::insert(const std::string& path, FramePtr frame)
{
    if (!frame || !isValidFrame(*frame))
        return;
    std::lock_guard lock(mutex_);
    PathEntry& entry = paths_[path];
    entry.lastUse = ++useCounter_;
    if (!entry.touched)
        entry.lastWantUs = frame->ptsUs;
    const std::uint64_t size = frameBytes(*frame);
    auto& slot = entry.frames[frame->ptsUs];
    if (slot)
        bytes_ -= frameBytes(*slot);
    slot = std::move(frame);
    bytes_ += size;
    evictLocked();
}

void ScrubFrameCache::evictLocked()
{
    while (bytes_ > budgetBytes_) {
        auto victim = paths_.end();
        for (auto it = paths_.begin(); it != paths_.end(); ++it) {
            if (it->second.frames.empty())
                continue;
            if (victim == paths_.end() || it->second.lastUse < victim->second.lastUse)
                victim = it;
        }
        if (victim == paths_.end())
            return;
        PathEntry& entry = victim->second;
        auto first = entry.frames.begin();
        auto last = std::prev(entry.frames.end());
        const bool dropFirst = distance(first->first, entry.lastWantUs) >= distance(last->first, entry.lastWantUs);
        auto gone = dropFirst ? first : last;
        bytes_ -= frameBytes(*gone->second);
        entry.frames.erase(gone);
        if (entry.frames.empty())
            paths_.erase(victim);
    }
}

std::optional<ScrubFrameCache::Hit> ScrubFrameCache::lookup(
    const std::string& path, std::int64_t wantUs, std::int64_t toleranceUs)
{
    std::lock_guard lock(mutex_);
    auto it = paths_.find(path);
    if (it == paths_.end())
        return std::nullopt;
    PathEntry& entry = it->second;
    entry.lastWantUs = wantUs;
    entry.touched = true;
    entry.lastUse = ++useCounter_;
    auto after = entry.frames.upper_bound(wantUs);
    if (after == entry.frames.begin())
        return std::nullopt;
    auto at = std::prev(after);
    if (wantUs - at->first > toleranceUs)
        return std::nullopt;
    return Hit { at->second, at->first };
}

void ScrubFrameCache::erasePath(const std::string& path)
{
    std::lock_guard lock(mutex_);
    auto it = paths_.find(path);
    if (it == paths_.end())
        return;
    for (const auto& [pts, frame] : it->second.frames)
        bytes_ -= frameBytes(*frame);
    paths_.erase(it);
}

void ScrubFrameCache::clear()
{
    std::lock_guard lock(mutex_);
    paths_.clear();
    bytes_ = 0;
}

std::uint64_t ScrubFrameCache::bytes() const
{
    std::lock_guard lock(mutex_);
    return bytes_;
}

std::size_t ScrubFrameCache::frameCount(const std::string& path) const
{
    std::lock_guard lock(mutex_);
    auto it = paths_.find(path);
    return it == paths_.end() ? 0 : it->second.frames.size();
}

} // namespace kx
