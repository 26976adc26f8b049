#pragma once

// Debug timing buckets of the body-effect path: named sums of samples, logged on request.

#include <chrono>
#include <string>

namespace kx::bodyfx::tmpdbg {

// Adds one sample to the named bucket.
void add(const std::string& label, double value);

// Count, sum and maximum of a bucket (zeros when it has no samples).
struct Bucket {
    long long count = 0;
    double sum = 0.0;
    double max = 0.0;
};
Bucket bucket(const std::string& label);

// Logs every bucket at debug level and empties them.
void flush();

// Adds the elapsed milliseconds between construction and destruction to its label.
class ScopeTimer {
public:
    explicit ScopeTimer(std::string label)
        : m_label(std::move(label))
        , m_start(std::chrono::steady_clock::now())
    {
    }
    ~ScopeTimer()
    {
        add(m_label, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_start).count());
    }
    ScopeTimer(const ScopeTimer&) = delete;
    ScopeTimer& operator=(const ScopeTimer&) = delete;

private:
    std::string m_label;
    std::chrono::steady_clock::time_point m_start;
};

using Scope = ScopeTimer;

} // namespace kx::bodyfx::tmpdbg
