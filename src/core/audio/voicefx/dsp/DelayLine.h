#pragma once

#include <array>
#include <cstddef>

namespace kx::dsp {

// Fixed-size fractional delay line. Read() before Write() gives a delay of exactly SetDelay samples;
// a fractional delay interpolates linearly between the two neighbouring samples. The storage is
// inline (N samples), so large lines are allocated on the heap by their owner.
template <class T, std::size_t N> class DelayLine {
    static_assert(N >= 2, "a delay line needs at least two samples");

public:
    void Init()
    {
        line_.fill(T(0));
        write_ = 0;
        delay_ = 1;
        frac_ = 0.0f;
    }

    void Reset() { Init(); }

    // Delay in samples; clamped to [1, N - 1] (reading happens before writing, so 1 is the most recent
    // sample and both interpolation taps stay inside the line).
    void SetDelay(float delay)
    {
        if (!(delay > 1.0f))
            delay = 1.0f;
        const float maxDelay = static_cast<float>(N - 1);
        if (delay > maxDelay)
            delay = maxDelay;
        delay_ = static_cast<std::size_t>(delay);
        frac_ = delay - static_cast<float>(delay_);
        if (delay_ >= N - 1) {
            delay_ = N - 1;
            frac_ = 0.0f;
        }
    }

    void SetDelay(std::size_t delay) { SetDelay(static_cast<float>(delay)); }

    void Write(T sample)
    {
        line_[write_] = sample;
        write_ = (write_ + 1) % N;
    }

    // The sample written `delay` writes ago (before this call's Write).
    T Read() const
    {
        const T a = at(delay_);
        if (frac_ == 0.0f)
            return a;
        const T b = at(delay_ + 1);
        return a + (b - a) * frac_;
    }

    // Reads at an arbitrary fractional delay without changing the stored one.
    T Read(float delay) const
    {
        if (!(delay > 1.0f))
            delay = 1.0f;
        const float maxDelay = static_cast<float>(N - 2);
        if (delay > maxDelay)
            delay = maxDelay;
        const auto whole = static_cast<std::size_t>(delay);
        const float frac = delay - static_cast<float>(whole);
        const T a = at(whole);
        const T b = at(whole + 1);
        return a + (b - a) * frac;
    }

private:
    // Delay 1 is the most recent write; delay N the oldest.
    T at(std::size_t delay) const { return line_[(write_ + N - delay) % N]; }

    std::array<T, N> line_ {};
    std::size_t write_ = 0;
    std::size_t delay_ = 1;
    float frac_ = 0.0f;
};

} // namespace kx::dsp
