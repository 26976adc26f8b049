#pragma once
// A media panel view model over a fresh per-user library, with the recording session stand-in,
// the generated colour blocks and model testers on both list models.
#include "support/LibraryTestEnv.h"
#include "support/RecordingLibrarySession.h"
#include "ui/editor/resource/media/viewmodel/MediaPanelViewModel.h"
#include "utils/Paths.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QUrl>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kx::test {

inline QString colorBlockSource(const QString& folder, const QString& file)
{
    if (folder != QStringLiteral("Photo"))
        return {};
    const QString path = QStringLiteral(KX_COLOR_BLOCKS_DIR "/") + file;
    return QFileInfo::exists(path) ? path : QString();
}

// A cover without decoding: a small grey picture.
inline QImage quickCover(const QString&, bool, int, int)
{
    QImage image(24, 16, QImage::Format_RGB32);
    image.fill(Qt::gray);
    return image;
}

inline media::MediaPanelOptions testOptions()
{
    media::MediaPanelOptions options;
    options.builtinLookup = colorBlockSource;
    options.thumbDecoder = quickCover;
    return options;
}

struct PanelUnderTest {
    std::shared_ptr<LibrarySessionLog> log = std::make_shared<LibrarySessionLog>();
    std::unique_ptr<media::MediaPanelViewModel> vm;
    std::unique_ptr<QAbstractItemModelTester> navTester;
    std::unique_ptr<QAbstractItemModelTester> gridTester;

    explicit PanelUnderTest(media::MediaPanelOptions options = testOptions(), bool withSession = true)
    {
        vm = std::make_unique<media::MediaPanelViewModel>(
            withSession ? std::make_unique<RecordingLibrarySession>(log) : nullptr, std::move(options));
        navTester = std::make_unique<QAbstractItemModelTester>(
            vm->navModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        gridTester = std::make_unique<QAbstractItemModelTester>(
            vm->gridModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    ~PanelUnderTest()
    {
        gridTester.reset();
        navTester.reset();
        vm.reset();
    }

    media::MediaPanelViewModel* operator->() const { return vm.get(); }
    QStringList gridIds() const
    {
        QStringList ids;
        for (int i = 0; i < vm->gridModel()->rowCount(); ++i)
            ids.push_back(vm->gridModel()->uniqueIdAt(i));
        return ids;
    }
};

// Stands in for the desktop's file manager (QDesktopServices::setUrlHandler).
class FileUrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.push_back(url); }
};

// Spins the event loop until `done` holds or `timeoutMs` passes.
inline bool spinUntil(const std::function<bool()>& done, int timeoutMs = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

} // namespace kx::test
