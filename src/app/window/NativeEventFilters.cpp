#include "app/window/NativeEventFilters.h"

#include "platform/desktop/MountTable.h"

#include <QMetaObject>
#include <QSocketNotifier>

#include <spdlog/spdlog.h>

namespace kx {

bool FramelessChromeFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result)
{
    (void)message;
    (void)result;
    // Window messages exist only on Windows; xcb and Wayland events go on untouched.
    (void)eventType;
    return false;
}

RemovableDriveArrivalFilter::RemovableDriveArrivalFilter(QObject* homeViewModel)
    : m_home(homeViewModel)
{
}

RemovableDriveArrivalFilter::~RemovableDriveArrivalFilter()
{
    delete m_notifier;
}

bool RemovableDriveArrivalFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result)
{
    (void)eventType;
    (void)message;
    (void)result;
    return false;
}

void RemovableDriveArrivalFilter::startWatching()
{
    if (m_watcher)
        return;
    m_watcher = std::make_unique<platform::MountTableWatcher>();
    if (!m_watcher->isOpen())
        return;
    // The kernel marks the table with POLLPRI, which Qt's notifier reports as an exception.
    m_notifier = new QSocketNotifier(m_watcher->fd(), QSocketNotifier::Exception);
    QObject::connect(m_notifier, &QSocketNotifier::activated, m_notifier, [this] { checkMountTable(); });
}

int RemovableDriveArrivalFilter::checkMountTable()
{
    if (!m_watcher)
        return 0;
    const auto arrivals = m_watcher->takeArrivals();
    if (!arrivals.empty())
        volumeArrived();
    return static_cast<int>(arrivals.size());
}

void RemovableDriveArrivalFilter::volumeArrived()
{
    if (!m_home)
        return;
    SPDLOG_INFO("RemovableDriveArrivalFilter: volume arrived, refreshing Home grid");
    ++m_refreshes;
    QMetaObject::invokeMethod(m_home, "refreshProjects", Qt::QueuedConnection);
}

} // namespace kx
