#include "render/compositor/MatteFrameCache.h"

#include "project/catalog/MatteCatalog.h"
#include "render/compositor/LayerStack.h"

#include <QImage>
#include <QImageReader>
#include <QString>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace kx {
namespace {

std::atomic<std::uint64_t> g_nextMatteFrameId { 1 };

} // namespace

MatteFrameCache::MatteFrameCache(std::int64_t budgetBytes)
    : m_budgetBytes(budgetBytes)
{
    m_pool.setMaxThreadCount(2);
}

MatteFrameCache::~MatteFrameCache()
{
    m_pool.waitForDone();
}

MatteFrameCache& MatteFrameCache::instance()
{
    static MatteFrameCache cache;
    return cache;
}

MatteFrameCache::FramePtr MatteFrameCache::decodeFrame(const Key& key)
{
    const std::filesystem::path path = transition_matte::framePath(*key.entry, key.index);
    QImageReader reader(QString::fromStdU16String(path.u16string()));
    reader.setAutoTransform(false);
    auto frame = std::make_shared<MatteFrame>();
    frame->id = g_nextMatteFrameId.fetch_add(1, std::memory_order_relaxed);

    // Greyscale frames whose rows need no padding are decoded straight into the frame's buffer.
    const QSize size = reader.size();
    QImage image;
    if (size.isValid() && size.width() % 4 == 0 && reader.imageFormat() == QImage::Format_Grayscale8) {
        frame->pixels.resize(static_cast<std::size_t>(size.width()) * static_cast<std::size_t>(size.height()));
        image = QImage(frame->pixels.data(), size.width(), size.height(), size.width(), QImage::Format_Grayscale8);
        if (!reader.read(&image)) {
            image = QImage();
        } else if (image.constBits() == frame->pixels.data() && image.size() == size) {
            frame->width = size.width();
            frame->height = size.height();
            return frame;
        }
    } else {
        image = reader.read();
    }
    if (image.isNull()) {
        spdlog::error("MatteFrameCache: cannot decode '{}': {}", path.string(), reader.errorString().toStdString());
        return nullptr;
    }
    if (image.format() != QImage::Format_Grayscale8)
        image = image.convertToFormat(QImage::Format_Grayscale8);
    frame->width = image.width();
    frame->height = image.height();
    const auto w = static_cast<std::size_t>(frame->width);
    std::vector<std::uint8_t> pixels(w * static_cast<std::size_t>(frame->height));
    for (int row = 0; row < frame->height; ++row)
        std::memcpy(pixels.data() + w * static_cast<std::size_t>(row), image.constScanLine(row), w);
    frame->pixels = std::move(pixels);
    return frame;
}

void MatteFrameCache::touchLocked(std::map<Key, Cached>::iterator it)
{
    m_recency.splice(m_recency.begin(), m_recency, it->second.recencyPos);
}

MatteFrameCache::FramePtr MatteFrameCache::insertLocked(const Key& key, FramePtr frame)
{
    const auto found = m_frames.find(key);
    if (found != m_frames.end())
        return found->second.frame;
    m_totalBytes += static_cast<std::int64_t>(frame->pixels.size());
    m_recency.push_front(key);
    m_frames.emplace(key, Cached { frame, m_recency.begin() });
    trimLocked();
    return frame;
}

void MatteFrameCache::trimLocked()
{
    while (m_totalBytes > m_budgetBytes && m_recency.size() >= 2) {
        const Key oldest = m_recency.back();
        m_recency.pop_back();
        const auto it = m_frames.find(oldest);
        if (it != m_frames.end()) {
            m_totalBytes -= static_cast<std::int64_t>(it->second.frame->pixels.size());
            m_frames.erase(it);
        }
    }
}

MatteFrameCache::FramePtr MatteFrameCache::getBlocking(const transition_matte::Entry* entry, int index)
{
    if (entry == nullptr)
        return nullptr;
    const Key key { entry, index };
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_frames.find(key);
        if (it != m_frames.end()) {
            touchLocked(it);
            return it->second.frame;
        }
        if (m_failed.contains(key))
            return nullptr;
    }
    FramePtr frame = decodeFrame(key);
    std::lock_guard lock(m_mutex);
    if (!frame) {
        m_failed.insert(key);
        return nullptr;
    }
    const auto it = m_frames.find(key);
    if (it != m_frames.end()) {
        touchLocked(it);
        return it->second.frame;
    }
    return insertLocked(key, std::move(frame));
}

void MatteFrameCache::scheduleLocked(const Key& key, Callback callback)
{
    if (m_failed.contains(key))
        return;
    if (callback)
        m_waiters[key].push_back(std::move(callback));
    if (m_inFlight.insert(key).second)
        m_pool.start([this, key] { runDecodeJob(key); }, 0);
}

void MatteFrameCache::runDecodeJob(const Key& key)
{
    FramePtr frame = decodeFrame(key);
    std::vector<Callback> waiters;
    {
        std::lock_guard lock(m_mutex);
        m_inFlight.erase(key);
        if (frame)
            insertLocked(key, frame);
        else
            m_failed.insert(key);
        const auto it = m_waiters.find(key);
        if (it != m_waiters.end()) {
            waiters = std::move(it->second);
            m_waiters.erase(it);
        }
    }
    if (!frame)
        return;
    for (const Callback& cb : waiters)
        cb();
}

MatteFrameCache::FramePtr MatteFrameCache::getOrSchedule(
    const transition_matte::Entry* entry, int index, Callback onDecoded)
{
    if (entry == nullptr)
        return nullptr;
    const Key key { entry, index };
    std::lock_guard lock(m_mutex);
    const auto it = m_frames.find(key);
    if (it != m_frames.end()) {
        touchLocked(it);
        m_lastShown[entry] = { index, it->second.frame };
        return it->second.frame;
    }
    scheduleLocked(key, std::move(onDecoded));
    const auto last = m_lastShown.find(entry);
    if (last != m_lastShown.end() && last->second.second && std::abs(last->second.first - index) <= kNearbyFrames)
        return last->second.second;
    return nullptr;
}

void MatteFrameCache::prefetch(const transition_matte::Entry* entry, int first, int count)
{
    if (entry == nullptr || count <= 0)
        return;
    std::lock_guard lock(m_mutex);
    const int end
        = static_cast<int>(std::min<std::int64_t>(static_cast<std::int64_t>(first) + count, entry->frameCount));
    for (int i = std::max(first, 0); i < end; ++i) {
        const Key key { entry, i };
        if (!m_frames.contains(key))
            scheduleLocked(key, {});
    }
}

void MatteFrameCache::clear()
{
    std::lock_guard lock(m_mutex);
    m_frames.clear();
    m_recency.clear();
    m_failed.clear();
    m_lastShown.clear();
    m_totalBytes = 0;
}

void MatteFrameCache::waitForIdle()
{
    m_pool.waitForDone();
}

bool MatteFrameCache::isCached(const transition_matte::Entry* entry, int index) const
{
    std::lock_guard lock(m_mutex);
    return m_frames.contains(Key { entry, index });
}

std::int64_t MatteFrameCache::totalBytes() const
{
    std::lock_guard lock(m_mutex);
    return m_totalBytes;
}

std::size_t MatteFrameCache::cachedCount() const
{
    std::lock_guard lock(m_mutex);
    return m_frames.size();
}

int matteFrameIndexFor(int frameCount, double progress)
{
    if (frameCount < 1)
        return 0;
    const double p = std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0);
    const long long index = std::llround(static_cast<double>(frameCount - 1) * p);
    return static_cast<int>(std::clamp<long long>(index, 0, frameCount - 1));
}

void attachTransitionMatte(LayerStackTransition& transition, const transition_matte::Catalog& catalog,
    MatteFrameCache& cache, std::string_view packId, bool blocking, MatteFrameCache::Callback onDecoded)
{
    if (transition.type != 300 && transition.type != 301)
        return;
    const transition_matte::Entry* entry = catalog.find(packId);
    if (entry == nullptr)
        return;
    const int index = matteFrameIndexFor(entry->frameCount, transition.progress);
    transition.matteSource = entry;
    transition.matteFrame
        = blocking ? cache.getBlocking(entry, index) : cache.getOrSchedule(entry, index, std::move(onDecoded));
    cache.prefetch(entry, index + 1, MatteFrameCache::kReadAhead);
}

void attachTransitionMatte(
    LayerStackTransition& transition, std::string_view packId, bool blocking, MatteFrameCache::Callback onDecoded)
{
    if (transition.type != 300 && transition.type != 301)
        return;
    attachTransitionMatte(transition, *transition_matte::Catalog::instance(), MatteFrameCache::instance(), packId,
        blocking, std::move(onDecoded));
}

} // namespace kx
