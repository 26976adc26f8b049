#pragma once
// The real Media tab view model for QML tests: per-user folders of its own, the built colour blocks
// as the Default library, a recording session and covers made without decoding.
#include "support/LibraryTestEnv.h"
#include "support/RecordingLibrarySession.h"
#include "support/TempDir.h"
#include "ui/editor/resource/media/viewmodel/MediaPanelViewModel.h"

#include <QFileInfo>
#include <QImage>
#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>
#include <QQmlEngine>

#include <memory>

namespace kx::test {

class MediaQmlFixture : public QObject {
    Q_OBJECT
public:
    ~MediaQmlFixture() override { reset(); }

    // A fresh view model over fresh user folders; the previous one goes away.
    Q_INVOKABLE QObject* createViewModel()
    {
        reset();
        m_folders = std::make_unique<IsolatedUserFolders>();
        m_log = std::make_shared<LibrarySessionLog>();
        media::MediaPanelOptions options;
        options.builtinLookup = [](const QString& folder, const QString& file) {
            const QString path = QStringLiteral(KX_COLOR_BLOCKS_DIR "/") + file;
            return folder == QStringLiteral("Photo") && QFileInfo::exists(path) ? path : QString();
        };
        options.thumbDecoder = [](const QString&, bool, int, int) {
            QImage image(24, 16, QImage::Format_RGB32);
            image.fill(Qt::gray);
            return image;
        };
        m_vm = std::make_unique<media::MediaPanelViewModel>(
            std::make_unique<RecordingLibrarySession>(m_log), std::move(options));
        QQmlEngine::setObjectOwnership(m_vm.get(), QQmlEngine::CppOwnership);
        return m_vm.get();
    }

    // A w x h picture of one colour written as PNG into the fixture's folders; its file URL.
    Q_INVOKABLE QString writeTestImage(int w, int h, const QString& name)
    {
        if (!m_images)
            m_images = std::make_unique<TempDir>();
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(QColor(40, 120, 200));
        const QString path = QString::fromStdString((m_images->path() / name.toStdString()).string());
        return image.save(path, "PNG") ? QUrl::fromLocalFile(path).toString() : QString();
    }

    // A drag of files from the desktop released over a point of `item`: enter, move and drop events
    // carrying the URLs as mime data, sent to the item's window. True when the drop was accepted.
    Q_INVOKABLE bool desktopDrop(QQuickItem* item, qreal x, qreal y, const QStringList& urls)
    {
        if (!item || !item->window())
            return false;
        QMimeData mime;
        QList<QUrl> list;
        for (const QString& u : urls)
            list.push_back(QUrl(u));
        mime.setUrls(list);
        const QPointF scene = item->mapToScene(QPointF(x, y));
        QQuickWindow* window = item->window();
        QDragEnterEvent enter(scene.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &enter);
        QDragMoveEvent move(scene.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &move);
        if (!move.isAccepted()) {
            QDragLeaveEvent leave;
            QCoreApplication::sendEvent(window, &leave);
            return false;
        }
        QDropEvent drop(scene, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &drop);
        return drop.isAccepted();
    }

    // How many hover previews the session was asked to show.
    Q_INVOKABLE int hoverCount() const { return m_log ? static_cast<int>(m_log->hovers.size()) : 0; }

    Q_INVOKABLE void reset()
    {
        m_vm.reset();
        m_log.reset();
        m_folders.reset();
    }

private:
    std::unique_ptr<TempDir> m_images;
    std::unique_ptr<IsolatedUserFolders> m_folders;
    std::shared_ptr<LibrarySessionLog> m_log;
    std::unique_ptr<media::MediaPanelViewModel> m_vm;
};

} // namespace kx::test
