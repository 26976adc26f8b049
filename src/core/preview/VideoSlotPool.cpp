#include "core/preview/VideoSlotPool.h"

#include "core/media/IMediaSourceCache.h"

#include <spdlog/spdlog.h>

#include <climits>

namespace kx {

namespace {

const std::string& emptyPath()
{
    static const std::string empty;
    return empty;
}

} // namespace

void VideoSlotPool::ensure(std::uint64_t n)
{
    const std::size_t oldSize = frames_.size();
    if (n <= oldSize)
        return;
    frames_.resize(n);
    paths_.resize(n);
    ptsUs_.resize(n, INT64_MIN);
    SPDLOG_INFO("[VIDEO-SLOTS] ensure n={} oldSize={} newSize={}", n, oldSize, frames_.size());
}

void VideoSlotPool::clear()
{
    frames_.clear();
    paths_.clear();
    ptsUs_.clear();
}

void VideoSlotPool::invalidateAll()
{
    for (auto& p : paths_)
        p.clear();
    for (auto& t : ptsUs_)
        t = INT64_MIN;
}

void VideoSlotPool::invalidateAllTimes()
{
    for (auto& t : ptsUs_)
        t = INT64_MIN;
}

void VideoSlotPool::invalidate(std::uint64_t i)
{
    if (i < paths_.size())
        paths_[i].clear();
    if (i < ptsUs_.size())
        ptsUs_[i] = INT64_MIN;
}

bool VideoSlotPool::holdsFrame(std::uint64_t i) const
{
    if (i >= frames_.size())
        return false;
    const VideoFrameYuv420& f = frames_[i];
    return f.width > 0 && f.height > 0 && !f.y.empty();
}

void VideoSlotPool::markFilled(std::uint64_t i, const std::string& path, std::int64_t timeUs)
{
    if (!holdsFrame(i) || i >= paths_.size() || i >= ptsUs_.size())
        return;
    paths_[i] = path;
    ptsUs_[i] = timeUs;
}

const std::string& VideoSlotPool::pathAt(std::uint64_t i) const
{
    return i < paths_.size() ? paths_[i] : emptyPath();
}

std::optional<std::int64_t> VideoSlotPool::ptsAt(std::uint64_t i) const
{
    if (i >= ptsUs_.size() || ptsUs_[i] == INT64_MIN)
        return std::nullopt;
    return ptsUs_[i];
}

bool VideoSlotPool::isFilled(std::uint64_t i) const
{
    return holdsFrame(i) && i < paths_.size() && !paths_[i].empty();
}

bool VideoSlotPool::holdsPath(std::uint64_t i, const std::string& path) const
{
    if (path.empty() || i >= paths_.size())
        return false;
    return paths_[i] == path && holdsFrame(i);
}

bool VideoSlotPool::fill(
    std::uint64_t i, IMediaSourceCache* cache, const std::string& path, std::int64_t timeUs, std::int64_t toleranceUs)
{
    if (!cache || i >= frames_.size() || path.empty())
        return false;
    if (paths_[i] == path && holdsFrame(i) && ptsUs_[i] != INT64_MIN) {
        const std::int64_t d = ptsUs_[i] > timeUs ? ptsUs_[i] - timeUs : timeUs - ptsUs_[i];
        if (d <= toleranceUs)
            return true;
    }
    int rc = 0;
    if (useReaderInstances_) {
        rc = cache->readVideoFrameAtInstance(path, timeUs, frames_[i], static_cast<int>(i + 1), 0, 0, 0);
    } else {
        rc = cache->readVideoFrameAt(path, timeUs, frames_[i]);
    }
    if (rc != 0)
        return false;
    paths_[i] = path;
    ptsUs_[i] = timeUs;
    return true;
}

} // namespace kx
