#pragma once
// Application-wide event filter that keeps pointer timestamps from the future out of the
// pointing devices' stored points: a pointer event stamped more than 5000 ms ahead of the 32-bit
// millisecond tick count gets the device's stored points of its ids rewritten with a trusted
// time. The event itself is never changed, blocked or consumed.
#include <QObject>

#include <cstdint>
#include <functional>

namespace kx {

class PointerTimestampGuard : public QObject {
    Q_OBJECT
public:
    // The 32-bit millisecond tick count the timestamps are judged against.
    using TickClock = std::function<std::uint32_t()>;

    static constexpr std::int32_t kTrustWindowMs = 5000;
    static constexpr int kMaxWarnings = 10;

    explicit PointerTimestampGuard(QObject* parent = nullptr);
    // Tests inject the clock.
    PointerTimestampGuard(TickClock clock, QObject* parent);
    ~PointerTimestampGuard() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    std::uint32_t lastTrusted() const { return m_lastTrusted; }
    bool hasTrusted() const { return m_hasTrusted; }
    int warningsLogged() const { return m_warningsLogged; }

    // The system's tick: CLOCK_MONOTONIC in milliseconds, low 32 bits (the clock X servers stamp
    // their events with).
    static std::uint32_t systemTickCount();

private:
    TickClock m_clock;
    std::uint32_t m_lastTrusted = 0;
    bool m_hasTrusted = false;
    int m_warningsLogged = 0;
};

} // namespace kx
