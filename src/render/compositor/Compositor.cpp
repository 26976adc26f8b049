#include "render/compositor/Compositor.h"

#include <spdlog/spdlog.h>

#include <atomic>
#include <chrono>
#include <limits>

namespace kx {

namespace compose_detail {

bool filterTraceDue(bool previewKind)
{
    static std::atomic<std::int64_t> lastMs[2]
        = { std::numeric_limits<std::int64_t>::min() / 2, std::numeric_limits<std::int64_t>::min() / 2 };
    const std::int64_t now
        = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
              .count();
    std::atomic<std::int64_t>& last = lastMs[previewKind ? 1 : 0];
    std::int64_t seen = last.load(std::memory_order_relaxed);
    if (now - seen <= 1000)
        return false;
    return last.compare_exchange_strong(seen, now, std::memory_order_relaxed);
}

} // namespace compose_detail

int Compositor::compose(const LayerStack& stack)
{
    int rc = 0;
    if (m_offscreen != nullptr) {
        rc = m_offscreenFn(m_offscreen, stack);
    } else if (m_preview != nullptr) {
        rc = m_previewFn(m_preview, stack);
    } else {
        spdlog::error("Compositor::compose: no backend bound");
        return -1;
    }
    spdlog::trace("[COMPOSE-EXIT] frame done rc={} videos={} photos={} texts={}", rc, stack.videos.size(),
        stack.photos.size(), stack.texts.size());
    return rc;
}

} // namespace kx
