#pragma once
// The two application-wide native event filters installed after a successful boot. On Windows
// they remove the standard frame and follow volume arrivals through window messages; here the
// frame is left to the window manager (the filter sees no window messages and passes everything
// on) and volume arrival is read from the mount table.
#include <QAbstractNativeEventFilter>
#include <QPointer>

#include <memory>

class QSocketNotifier;

namespace kx {

class HomeViewModel;

namespace platform {
class MountTableWatcher;
}

class FramelessChromeFilter : public QAbstractNativeEventFilter {
public:
    // Only "windows_generic_MSG" events are looked at; every other event passes unchanged.
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
};

// Refreshes the home page's project list (a queued call of its refreshProjects) when a volume
// arrives. Without a home view model arrivals do nothing.
class RemovableDriveArrivalFilter : public QAbstractNativeEventFilter {
public:
    explicit RemovableDriveArrivalFilter(QObject* homeViewModel);
    ~RemovableDriveArrivalFilter() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    // Starts watching the mount table (GUI thread; needs a running event loop to report).
    void startWatching();
    // Handles the mount-table change mark: logs and asks for a refresh when a mount appeared.
    // Returns the number of mounts that appeared.
    int checkMountTable();
    // How many refreshes were requested (tests).
    int refreshCount() const { return m_refreshes; }

private:
    void volumeArrived();

    QPointer<QObject> m_home;
    std::unique_ptr<platform::MountTableWatcher> m_watcher;
    QSocketNotifier* m_notifier = nullptr;
    int m_refreshes = 0;
};

} // namespace kx
