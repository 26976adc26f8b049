#include "app/window/PointerTimestampGuard.h"

#include <QEvent>
#include <QEventPoint>
#include <QPointerEvent>
#include <QPointingDevice>
#include <QtGui/private/qeventpoint_p.h>
#include <QtGui/private/qpointingdevice_p.h>

#include <spdlog/spdlog.h>

#include <chrono>

namespace kx {

namespace {

// A copy of the stored point carrying timestamp `t`: the previous-timestamp field stays 0 and the
// point is not accepted.
QEventPoint rewoundCopy(const QEventPoint& p, ulong t)
{
    QEventPoint copy(p.id(), p.state(), p.scenePosition(), p.globalPosition());
    QMutableEventPoint::setPosition(copy, p.position());
    QMutableEventPoint::setDevice(copy, p.device());
    QMutableEventPoint::setWindow(copy, QMutableEventPoint::window(p));
    QMutableEventPoint::setTarget(copy, QMutableEventPoint::target(p));
    QMutableEventPoint::setTimestamp(copy, t);
    QMutableEventPoint::setPressTimestamp(copy, p.pressTimestamp());
    QMutableEventPoint::setGlobalPressPosition(copy, p.globalPressPosition());
    QMutableEventPoint::setGlobalGrabPosition(copy, p.globalGrabPosition());
    QMutableEventPoint::setGlobalLastPosition(copy, p.globalLastPosition());
    QMutableEventPoint::setEllipseDiameters(copy, p.ellipseDiameters());
    QMutableEventPoint::setPressure(copy, p.pressure());
    QMutableEventPoint::setRotation(copy, p.rotation());
    QMutableEventPoint::setVelocity(copy, p.velocity());
    QMutableEventPoint::setUniqueId(copy, p.uniqueId());
    return copy;
}

} // namespace

PointerTimestampGuard::PointerTimestampGuard(QObject* parent)
    : PointerTimestampGuard(&PointerTimestampGuard::systemTickCount, parent)
{
}

PointerTimestampGuard::PointerTimestampGuard(TickClock clock, QObject* parent)
    : QObject(parent)
    , m_clock(clock ? std::move(clock) : TickClock(&PointerTimestampGuard::systemTickCount))
{
}

PointerTimestampGuard::~PointerTimestampGuard() = default;

std::uint32_t PointerTimestampGuard::systemTickCount()
{
    const auto ms
        = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
              .count();
    return static_cast<std::uint32_t>(ms);
}

bool PointerTimestampGuard::eventFilter(QObject* watched, QEvent* event)
{
    (void)watched;
    if (!event || !event->isPointerEvent())
        return false;
    auto* pe = static_cast<QPointerEvent*>(event);
    const auto ts = static_cast<std::uint32_t>(pe->timestamp());
    if (ts == 0)
        return false;
    const std::uint32_t now = m_clock();
    const auto d = static_cast<std::int32_t>(ts - now);
    if (d <= kTrustWindowMs) {
        m_lastTrusted = ts;
        m_hasTrusted = true;
        return false;
    }
    const std::uint32_t rewound = m_hasTrusted ? m_lastTrusted : (now > 1000 ? now - 1000 : 0);
    if (const QPointingDevice* device = pe->pointingDevice()) {
        const QPointingDevicePrivate* devPriv = QPointingDevicePrivate::get(device);
        for (const QEventPoint& point : pe->points()) {
            if (QPointingDevicePrivate::EventPointData* stored = devPriv->queryPointById(point.id()))
                stored->eventPoint = rewoundCopy(stored->eventPoint, rewound);
        }
    }
    if (++m_warningsLogged <= kMaxWarnings)
        SPDLOG_WARN("[PointerTimestampGuard] event type {} carried timestamp {} (last trusted {}); rewound the shared "
                    "pointer point to {}",
            static_cast<int>(event->type()), ts, m_hasTrusted ? m_lastTrusted : 0u, rewound);
    return false;
}

} // namespace kx
