#pragma once
// Process-wide copies of the debug options.
//
// The debug options object (GUI thread) writes these values; the code that acts on them reads
// them from any thread without a lock. Everything here is header-only on purpose: an area that
// only reads a switch includes this header and needs no link dependency on the application
// library. Subsystems that keep a value of their own (the GPU bug-list switch, the denoiser's
// post-filter beta, the cutout device override, the AI workflow-mock header) subscribe a sink
// at start-up; the sink hears the current value at once and every later change.
#include <QString>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace kx::debug {

// One value with lock-free reads and change sinks.
template <class T> class SharedSwitch {
public:
    using Sink = std::function<void(T)>;

    explicit SharedSwitch(T initial)
        : m_value(initial)
        , m_default(initial)
    {
    }
    SharedSwitch(const SharedSwitch&) = delete;
    SharedSwitch& operator=(const SharedSwitch&) = delete;

    T get() const noexcept { return m_value.load(std::memory_order_relaxed); }
    T defaultValue() const noexcept { return m_default; }

    // Stores the value and calls every sink with it (on the calling thread, outside the lock).
    void set(T value)
    {
        m_value.store(value, std::memory_order_relaxed);
        std::vector<Sink> sinks;
        {
            std::lock_guard lock(m_mutex);
            sinks.reserve(m_sinks.size());
            for (const auto& entry : m_sinks)
                sinks.push_back(entry.second);
        }
        for (const auto& sink : sinks)
            sink(value);
    }

    // Adds a sink and calls it once with the current value. Returns an id for unsubscribe().
    int subscribe(Sink sink)
    {
        int id = 0;
        {
            std::lock_guard lock(m_mutex);
            id = ++m_lastId;
            m_sinks.emplace_back(id, sink);
        }
        sink(get());
        return id;
    }

    void unsubscribe(int id)
    {
        std::lock_guard lock(m_mutex);
        m_sinks.erase(std::remove_if(m_sinks.begin(), m_sinks.end(), [id](const auto& e) { return e.first == id; }),
            m_sinks.end());
    }

    // Back to the start-up state: default value, no sinks, nobody told.
    void reset()
    {
        std::lock_guard lock(m_mutex);
        m_sinks.clear();
        m_value.store(m_default, std::memory_order_relaxed);
    }

private:
    std::atomic<T> m_value;
    const T m_default;
    std::mutex m_mutex;
    std::vector<std::pair<int, Sink>> m_sinks;
    int m_lastId = 0;
};

// A text value read under a lock.
class SharedText {
public:
    QString get() const
    {
        std::lock_guard lock(m_mutex);
        return m_value;
    }
    void set(const QString& value)
    {
        std::lock_guard lock(m_mutex);
        m_value = value;
    }
    void reset() { set(QString()); }

private:
    mutable std::mutex m_mutex;
    QString m_value;
};

// Limits applied by the setters and by the start-up reading of the options file.
inline int clampBodyFxInferencePixels(int v)
{
    return v < 1 ? 0 : std::clamp(v, 16384, 1048576);
}
inline int clampBodyFxBackbonePixels(int v)
{
    return v < 1 ? 0 : std::clamp(v, 4096, 1048576);
}
inline int clampBodyFxInferenceStep(int v)
{
    return std::clamp(v, 1, 4);
}
inline int clampBodyFxMotionPerMille(int v)
{
    return std::clamp(v, 0, 500);
}
inline int clampBodyFxExportFollowsPreview(int v)
{
    return v != 0 ? 1 : 0;
}
inline int clampBodyFxBackboneWidth(int v)
{
    return v <= 0 ? 0 : std::clamp(v, 64, 512);
}
inline int clampBodyFxMaskCacheFrames(int v)
{
    return std::clamp(v, 1, 600);
}
inline int clampBodyFxMinInferenceIntervalMs(int v)
{
    return std::clamp(v, 0, 500);
}
inline int unclampedInt(int v)
{
    return v;
}

// Negative (or not a number) means "no override" (-1); anything else is limited to 0..0.05 and
// kept in single precision.
inline float normalizePostFilterBeta(double v)
{
    if (!(v >= 0.0))
        return -1.0f;
    return static_cast<float>(std::min(v, 0.05));
}

struct Switches {
    SharedSwitch<bool> videoCutoutEnabled { true };
    SharedSwitch<int> videoCutoutDeviceId { -1 };
    SharedSwitch<int> bodyFxInferencePixels { 0 };
    SharedSwitch<int> bodyFxBackbonePixels { 0 };
    SharedSwitch<int> bodyFxInferenceStep { 1 };
    SharedSwitch<int> bodyFxMotionPerMille { 0 };
    SharedSwitch<int> bodyFxExportFollowsPreview { 0 };
    SharedSwitch<int> bodyFxBackboneWidth { 0 };
    SharedSwitch<int> bodyFxMaskCacheFrames { 48 };
    SharedSwitch<int> bodyFxMinInferenceIntervalMs { 0 };
    SharedSwitch<float> postFilterBetaOverride { -1.0f };
    SharedSwitch<bool> ignoreGpuBugList { false };
    SharedSwitch<bool> showBackupMaterialsOption { false };
    SharedSwitch<bool> importProgressIncludesThumbnails { false };
    SharedSwitch<bool> importProgressIncludesProxy { false };
    SharedSwitch<bool> longGopAutoProxyDisabled { false };
    SharedSwitch<bool> aiWorkflowMock { false };
    // Never stored in the options file: they last until the program ends.
    SharedSwitch<bool> mockVersionEnabled { false };
    SharedText mockVersionValue;

    void resetAll()
    {
        videoCutoutEnabled.reset();
        videoCutoutDeviceId.reset();
        bodyFxInferencePixels.reset();
        bodyFxBackbonePixels.reset();
        bodyFxInferenceStep.reset();
        bodyFxMotionPerMille.reset();
        bodyFxExportFollowsPreview.reset();
        bodyFxBackboneWidth.reset();
        bodyFxMaskCacheFrames.reset();
        bodyFxMinInferenceIntervalMs.reset();
        postFilterBetaOverride.reset();
        ignoreGpuBugList.reset();
        showBackupMaterialsOption.reset();
        importProgressIncludesThumbnails.reset();
        importProgressIncludesProxy.reset();
        longGopAutoProxyDisabled.reset();
        aiWorkflowMock.reset();
        mockVersionEnabled.reset();
        mockVersionValue.reset();
    }
};

// The one set of switches of the process.
inline Switches& switches()
{
    static Switches instance;
    return instance;
}

} // namespace kx::debug
