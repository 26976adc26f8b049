#include "render/compositor/BodyFxInterfaces.h"
#include "render/compositor/BodyFxPrewarm.h"
#include "render/compositor/BodyFxTiming.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace kx {
namespace {

struct FactoryHolder {
    std::mutex mutex;
    BodyFxRendererFactory factory;
};

FactoryHolder& factoryHolder()
{
    static FactoryHolder holder;
    return holder;
}

} // namespace

void setBodyFxRendererFactory(BodyFxRendererFactory factory)
{
    FactoryHolder& h = factoryHolder();
    std::lock_guard lock(h.mutex);
    h.factory = std::move(factory);
}

std::unique_ptr<IBodyFxRenderer> makeBodyFxRenderer(BodyFxRole role)
{
    BodyFxRendererFactory factory;
    {
        FactoryHolder& h = factoryHolder();
        std::lock_guard lock(h.mutex);
        factory = h.factory;
    }
    return factory ? factory(role) : nullptr;
}

BodyFxSize bodyFxProcessingSize(std::int32_t width, std::int32_t height)
{
    const double s = std::min(1.0, 1920.0 / static_cast<double>(std::max(width, height)));
    return { std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(width * s))),
        std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(height * s))) };
}

BodyFxPrewarmRegistry& BodyFxPrewarmRegistry::instance()
{
    static BodyFxPrewarmRegistry registry;
    return registry;
}

std::uint64_t BodyFxPrewarmRegistry::issue(Callback callback)
{
    const std::uint64_t ticket = m_nextTicket.fetch_add(1, std::memory_order_acq_rel);
    std::lock_guard lock(m_mutex);
    m_callbacks.emplace(ticket, std::move(callback));
    return ticket;
}

BodyFxPrewarmRegistry::Callback BodyFxPrewarmRegistry::take(std::uint64_t ticket)
{
    if (ticket == 0) {
        return {};
    }
    std::lock_guard lock(m_mutex);
    const auto it = m_callbacks.find(ticket);
    if (it == m_callbacks.end()) {
        return {};
    }
    Callback cb = std::move(it->second);
    m_callbacks.erase(it);
    return cb;
}

void BodyFxPrewarmRegistry::complete(std::uint64_t ticket, bool ok)
{
    Callback cb = take(ticket);
    if (cb) {
        cb(ok);
    }
}

BodyFxEvictionQueue& BodyFxEvictionQueue::instance()
{
    static BodyFxEvictionQueue queue;
    return queue;
}

BodyFxPrewarmQueue& BodyFxPrewarmQueue::instance()
{
    static BodyFxPrewarmQueue queue;
    return queue;
}

namespace bodyfx::tmpdbg {
namespace {

struct Buckets {
    std::mutex mutex;
    std::map<std::string, Bucket> buckets;
};

Buckets& buckets()
{
    static Buckets b;
    return b;
}

} // namespace

void add(const std::string& label, double value)
{
    Buckets& b = buckets();
    std::lock_guard lock(b.mutex);
    Bucket& bucket = b.buckets[label];
    bucket.max = bucket.count == 0 ? value : std::max(bucket.max, value);
    ++bucket.count;
    bucket.sum += value;
}

Bucket bucket(const std::string& label)
{
    Buckets& b = buckets();
    std::lock_guard lock(b.mutex);
    const auto it = b.buckets.find(label);
    return it != b.buckets.end() ? it->second : Bucket {};
}

void flush()
{
    std::map<std::string, Bucket> taken;
    {
        Buckets& b = buckets();
        std::lock_guard lock(b.mutex);
        taken.swap(b.buckets);
    }
    for (const auto& [label, bucket] : taken) {
        spdlog::debug("bodyfx timing: {} n={} mean={:.3f} max={:.3f}", label, bucket.count,
            bucket.count > 0 ? bucket.sum / static_cast<double>(bucket.count) : 0.0, bucket.max);
    }
}

} // namespace bodyfx::tmpdbg
} // namespace kx
